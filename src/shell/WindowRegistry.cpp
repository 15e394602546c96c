#include "shell/WindowRegistry.h"

#include "host/Prefix.h"

#include <cctype>

namespace qor::shell {

WindowRegistry::WindowRegistry(browse::Messenger& messenger) : messenger_(messenger) {
  makeOrganizer = [] { return std::make_unique<windows::ChildWindow>(); };
}

bool WindowRegistry::Full(std::size_t count) const {
  return creating_ || closing_ || count >= kMaxWindows || panels_.size() >= kMaxWindows;
}

void WindowRegistry::AddPanel(windows::ChildWindow& w, int number, const char* keyText, const char* panelText) {
  const std::size_t index = panels_.size();
  panels_.push_back({std::to_string(number) + keyText, panelText, false});
  w.onMinimized = [this, index] { panels_[index].raised = true; };
}

// The steps every "New" command shares: number the window, initialise it, give it its panel.
template <class W, class Make, class Innit>
W* WindowRegistry::Create(std::vector<std::unique_ptr<W>>& list, Make make, Innit innit, const char* keyText,
                          const char* panelText) {
  if (Full(list.size())) return nullptr;
  creating_ = true;
  W& w = *list.emplace_back(make());
  const int number = static_cast<int>(list.size());
  w.SetTag(number);
  innit(w);
  AddPanel(w, number, keyText, panelText);
  MakeArrangeAvailable();
  creating_ = false;
  return &w;
}

windows::LocalBrowserModel* WindowRegistry::NewLocal() {
  return Create(locals_, [] { return std::make_unique<windows::LocalBrowserModel>(); },
                [](windows::LocalBrowserModel& w) { w.Innit(); }, " local browser", "Local browser");
}

windows::RemoteBrowserModel* WindowRegistry::NewRemote() {
  return Create(remotes_, [this] { return std::make_unique<windows::RemoteBrowserModel>(messenger_); },
                [this](windows::RemoteBrowserModel& w) { w.Innit(statuses_.empty() ? nullptr : &statuses_.front()->Nodes()); },
                " remote browser", "Remote browser");
}

windows::StatusWindowModel* WindowRegistry::NewStatus() {
  return Create(statuses_, [this] { return std::make_unique<windows::StatusWindowModel>(*this, messenger_); },
                [](windows::StatusWindowModel& w) { w.Innit(); }, " status window", "Status window");
}

windows::ChildWindow* WindowRegistry::NewOrganizer() {
  return Create(organizers_, [this] { return makeOrganizer(); }, [](windows::ChildWindow&) {}, " organizer", "Organizer");
}

void WindowRegistry::MakeArrangeAvailable() {
  if (!organizers_.empty()) {
    arrange_[static_cast<int>(Arrangement::LocalAndOrganizer)] = true;
    arrange_[static_cast<int>(Arrangement::LocalRemoteOrganizer)] = true;
  }
  if (remotes_.size() >= 2) {
    arrange_[static_cast<int>(Arrangement::TwoRemote)] = true;
    arrange_[static_cast<int>(Arrangement::TwoRemoteAndLocal)] = true;
  }
}

windows::ChildWindow* WindowRegistry::Find(const std::string& key) {
  std::size_t digits = 0;
  while (digits < key.size() && std::isdigit(static_cast<unsigned char>(key[digits]))) ++digits;
  if (digits == 0) return nullptr;
  const int n = std::stoi(key.substr(0, std::min<std::size_t>(digits, 4)));
  const std::string upper = host::Upper(key);
  auto pick = [n](auto& list) -> windows::ChildWindow* {
    return n >= 1 && n <= static_cast<int>(list.size()) ? list[n - 1].get() : nullptr;
  };
  if (upper.find("LOCAL BROWSER") != std::string::npos) return pick(locals_);
  if (upper.find("REMOTE BROWSER") != std::string::npos) return pick(remotes_);
  if (upper.find("STATUS WINDOW") != std::string::npos) return pick(statuses_);
  if (upper.find("ORGANIZER") != std::string::npos) return pick(organizers_);
  return nullptr;
}

void WindowRegistry::PanelClick(const std::string& key) {
  windows::ChildWindow* w = Find(key);
  if (!w) return;
  for (auto& p : panels_) {
    if (p.key != key) continue;
    if (w->State() == windows::WindowState::Minimized) {
      w->SetState(windows::WindowState::Normal);
      p.raised = false;
    } else {
      w->SetState(windows::WindowState::Minimized);
      p.raised = true;
    }
    return;
  }
}

void WindowRegistry::MinimizeAll() {
  for (auto& w : statuses_) w->SetState(windows::WindowState::Minimized);
  for (auto& w : organizers_) w->SetState(windows::WindowState::Minimized);
  for (auto& w : remotes_) w->SetState(windows::WindowState::Minimized);
  for (auto& w : locals_) w->SetState(windows::WindowState::Minimized);
}

void WindowRegistry::RequestClose() {
  if (closing_) return;
  closing_ = true;
  if (onClose) onClose();
}

}  // namespace qor::shell
