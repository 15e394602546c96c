/*
 * Keeps the main window's child windows in four lists, one per kind, each owning its windows, plus
 * one status-bar panel per window. Create is the one path every "New" command takes: it refuses
 * when the registry is full, creating or closing, then numbers the window by its list position,
 * initialises it, adds its panel and fires signals. A window and its panel are always looked up by
 * kind and number, never by stored pointer. Callbacks on window state and status-window rows keep
 * each panel's raised look and failure text current. The closing and creating flags gate creation
 * and menu state.
 */
#include "shell/WindowRegistry.h"

#include "shell/GoToFile.h"

#include "host/Prefix.h"

#include <cctype>
#include <optional>

namespace qor::shell {

using windows::ChildWindow;
using windows::WindowState;

const char* PanelKeyText(WindowKind kind) {
  switch (kind) {
    case WindowKind::LocalBrowser: return " local browser";
    case WindowKind::RemoteBrowser: return " remote browser";
    case WindowKind::StatusWindow: return " status window";
    case WindowKind::Organizer: return " organizer";
  }
  // Reached only for a value outside the four listed kinds.
  return "";
}

const char* PanelText(WindowKind kind) {
  switch (kind) {
    case WindowKind::LocalBrowser: return "Local browser";
    case WindowKind::RemoteBrowser: return "Remote browser";
    case WindowKind::StatusWindow: return "Status window";
    case WindowKind::Organizer: return "Organizer";
  }
  return "";
}

// FailedNote(2) gives " (2 failed)"; zero or a negative count gives an empty string.
std::string FailedNote(int failed) { return failed > 0 ? " (" + std::to_string(failed) + " failed)" : std::string(); }

WindowRegistry::WindowRegistry(browse::Messenger& messenger) : messenger_(messenger) {}

WindowRegistry::~WindowRegistry() = default;

bool WindowRegistry::Full(std::size_t count) const {
  // For example, a kind that already has 255 windows is full even when fewer panels exist.
  return creating_ || closing_ || count >= kMaxWindows || panels_.size() >= kMaxWindows;
}

int WindowRegistry::Count(WindowKind kind) const {
  switch (kind) {
    case WindowKind::LocalBrowser: return LocalBrowserCount();
    case WindowKind::RemoteBrowser: return RemoteBrowserCount();
    case WindowKind::StatusWindow: return StatusWindowCount();
    case WindowKind::Organizer: return OrganizerCount();
  }
  return 0;
}

bool WindowRegistry::CanCreate(WindowKind kind) const { return !Full(static_cast<std::size_t>(Count(kind))); }

ChildWindow* WindowRegistry::Window(WindowKind kind, int number) {
  // Numbers are 1-based; the range check comes first because Local(number) and the others use
  // at(), which throws when out of range.
  if (number < 1 || number > Count(kind)) return nullptr;
  switch (kind) {
    case WindowKind::LocalBrowser: return &Local(number);
    case WindowKind::RemoteBrowser: return &Remote(number);
    case WindowKind::StatusWindow: return &Status(number);
    case WindowKind::Organizer: return &Organizer(number);
  }
  return nullptr;
}

Panel* WindowRegistry::PanelOf(WindowKind kind, int number) {
  for (auto& p : panels_)
    if (p.kind == kind && p.number == number) return &p;
  return nullptr;
}

const Panel* WindowRegistry::FindPanel(WindowKind kind, int number) const {
  // PanelOf is non-const, so the const_cast lets both lookups share one loop; callers only read
  // through the returned pointer.
  return const_cast<WindowRegistry*>(this)->PanelOf(kind, number);
}

void WindowRegistry::SetRaised(Panel& p, bool raised) {
  // Skipping an unchanged state keeps panelChanged from firing twice, for instance when PanelClick
  // raises a panel that this window's state callback already raised.
  if (p.raised == raised) return;
  p.raised = raised;
  panelChanged(p);
}

// A minimized window raises its own panel. The callback names the window by kind and number,
// which stay valid however the registry's lists grow.
void WindowRegistry::Watch(ChildWindow& w) {
  const WindowKind kind = w.Kind();
  const int number = w.Number();
  // Captures the kind and number rather than pointers, and looks both up again on every state
  // change.
  w.stateChanged.Connect([this, kind, number] {
    ChildWindow* win = Window(kind, number);
    Panel* p = PanelOf(kind, number);
    if (win && p && win->State() == WindowState::Minimized) SetRaised(*p, true);
  });
}

// The steps every "New" command shares: number the window, initialise it, give it its panel.
template <class W, class Make, class Innit>
W* WindowRegistry::Create(std::vector<std::unique_ptr<W>>& list, Make make, Innit innit) {
  if (Full(list.size())) return nullptr;
  // Set before any signal or initialiser runs, so Full refuses a nested "New" started from
  // menuChanged or from innit.
  creating_ = true;
  menuChanged();
  W& w = *list.emplace_back(make());
  // Taken after emplace_back, so the first window of a kind is number 1 and the third is number 3.
  const int number = static_cast<int>(list.size());
  w.SetTag(number);
  w.SetClosingFlag(&closing_);
  innit(w);
  const WindowKind kind = w.Kind();
  // A third remote browser gets the key "3 remote browser" and the text "Remote browser".
  panels_.push_back({std::to_string(number) + PanelKeyText(kind), PanelText(kind), false, kind, number});
  Watch(w);
  panelAdded(panels_.back());
  // Runs after the push, so the counts it checks already include the new window.
  MakeArrangeAvailable();
  // Cleared before the second menuChanged so that the menu is re-enabled; windowAdded fires last,
  // once the panel exists.
  creating_ = false;
  menuChanged();
  windowAdded(w);
  return &w;
}

windows::LocalBrowserModel* WindowRegistry::NewLocal() {
  return Create(locals_, [] { return std::make_unique<windows::LocalBrowserModel>(); },
                [](windows::LocalBrowserModel& w) { w.Innit(); });
}

windows::RemoteBrowserModel* WindowRegistry::NewRemote() {
  return Create(remotes_, [this] { return std::make_unique<windows::RemoteBrowserModel>(messenger_); },
                [this](windows::RemoteBrowserModel& w) {
                  w.SetJobSource(jobs_);
                  // A remote browser gets the first status window's nodes, or nullptr while no
                  // status window exists.
                  w.Innit(statuses_.empty() ? nullptr : &statuses_.front()->Nodes());
                });
}

windows::StatusWindowModel* WindowRegistry::NewStatus() {
  auto* s = Create(statuses_, [this] { return std::make_unique<windows::StatusWindowModel>(*this, messenger_, jobs_); },
                   [](windows::StatusWindowModel& w) { w.Innit(); });
  // Create returns nullptr when refused, so only a window that was actually made is watched.
  if (s) WatchFailures(*s);
  return s;
}

// A failure shows outside the status window too, which starts minimized: its panel counts them.
void WindowRegistry::WatchFailures(windows::StatusWindowModel& s) {
  const int number = s.Number();
  const auto note = [this, number] {
    Panel* p = PanelOf(WindowKind::StatusWindow, number);
    // Guards Status(number), whose at() would throw for a number past the count.
    if (!p || number > StatusWindowCount()) return;
    const int failed = Status(number).Failed();
    if (failed == p->failed) return;
    p->failed = failed;
    p->text = PanelText(WindowKind::StatusWindow) + FailedNote(failed);
    panelChanged(*p);
  };
  // The row ranges are ignored; any row change makes the panel recount all failures.
  const auto onRows = [note](std::size_t, std::size_t) { note(); };
  s.rowEvents.reset.Connect(note);
  s.rowEvents.inserted.Connect(onRows);
  s.rowEvents.removed.Connect(onRows);
  s.rowEvents.changed.Connect(onRows);
  // The first call sets the panel's text right away, before any row event arrives.
  note();
}

void WindowRegistry::SetJobSource(windows::JobSource* jobs) {
  jobs_ = jobs;
  for (auto& s : statuses_) s->SetJobSource(jobs);
  for (auto& r : remotes_) r->SetJobSource(jobs);
  // An organizer takes the job source through Open() rather than directly.
  for (auto& o : organizers_) o->Open().SetJobSource(jobs);
}

organizer::OrganizerModel* WindowRegistry::NewOrganizer() {
  return Create(organizers_, [this] { return std::make_unique<organizer::OrganizerModel>(messenger_, *this); },
                [this](organizer::OrganizerModel& w) {
                  w.Open().SetJobSource(jobs_);
                  w.goToFile.Connect([this](const organizer::FilePlace& f) { (void)GoToFile(*this, messenger_, f); });
                  w.Innit();
                });
}

ChildWindow* WindowRegistry::New(WindowKind kind) {
  switch (kind) {
    case WindowKind::LocalBrowser: return NewLocal();
    case WindowKind::RemoteBrowser: return NewRemote();
    case WindowKind::StatusWindow: return NewStatus();
    case WindowKind::Organizer: return NewOrganizer();
  }
  return nullptr;
}

void WindowRegistry::SetArrange(Arrangement a) {
  // Indexed by the enum value; entries are only ever switched on, and LocalAndRemote starts on.
  bool& on = arrange_[static_cast<int>(a)];
  if (on) return;
  on = true;
  menuChanged();
}

void WindowRegistry::MakeArrangeAvailable() {
  if (!organizers_.empty()) {
    SetArrange(Arrangement::LocalAndOrganizer);
    SetArrange(Arrangement::LocalRemoteOrganizer);
  }
  // Both two-remote layouts need at least two remote browsers.
  if (remotes_.size() >= 2) {
    SetArrange(Arrangement::TwoRemote);
    SetArrange(Arrangement::TwoRemoteAndLocal);
  }
}

void WindowRegistry::PanelClick(const std::string& key) {
  std::size_t digits = 0;
  while (digits < key.size() && std::isdigit(static_cast<unsigned char>(key[digits]))) ++digits;
  if (digits == 0) return;
  // Only the first four digits are used, which keeps stoi inside int range: "12 local browser"
  // gives 12, while "123456" would give 1234.
  const int n = std::stoi(key.substr(0, std::min<std::size_t>(digits, 4)));
  const std::string upper = host::Upper(key);
  std::optional<WindowKind> kind;
  for (WindowKind k : {WindowKind::LocalBrowser, WindowKind::RemoteBrowser, WindowKind::StatusWindow, WindowKind::Organizer})
    if (!kind && upper.find(host::Upper(PanelText(k))) != std::string::npos) kind = k;
  if (!kind) return;
  ChildWindow* w = Window(*kind, n);
  Panel* p = PanelOf(*kind, n);
  if (!w || !p) return;
  if (w->State() == WindowState::Minimized) {
    // The window is shown again before being restored; in the other branch it is minimized and its
    // panel raised before it is hidden.
    w->SetHidden(false);
    w->SetState(WindowState::Normal);
    SetRaised(*p, false);
  } else {
    w->SetState(WindowState::Minimized);
    SetRaised(*p, true);
    w->SetHidden(true);
  }
}

void WindowRegistry::MinimizeAll() {
  // Panels are raised through each window's state callback, not here.
  for (auto& w : statuses_) w->SetState(WindowState::Minimized);
  for (auto& w : organizers_) w->SetState(WindowState::Minimized);
  for (auto& w : remotes_) w->SetState(WindowState::Minimized);
  for (auto& w : locals_) w->SetState(WindowState::Minimized);
}

void WindowRegistry::RequestClose() {
  // Later calls return at once; the flag also makes Full refuse every "New".
  if (closing_) return;
  closing_ = true;
  menuChanged();
  // Fires before any window is closed, then windowsClosed fires once all four kinds are closed.
  closeRequested();
  for (auto& w : locals_) w->Close();
  for (auto& w : remotes_) w->Close();
  for (auto& w : statuses_) w->Close();
  for (auto& w : organizers_) w->Close();
  windowsClosed();
}

}  // namespace qor::shell
