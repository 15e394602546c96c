/*
 * Keeps the main window's state and turns its menu commands into calls on the WindowRegistry and
 * into signals the view applies. The constructor wires the registry's close request to the
 * "Closing..." caption and an event pump. It also wires windowsClosed to Unload, so closing ends
 * with ended firing once. Load runs once, building the job source before the status window and the
 * first windows, and then arranges them.
 */
#include "shell/MainWindowController.h"

#include "browse/Protocol.h"
#include "cluster/ClusterShare.h"
#include "shell/Startup.h"
#include "windows/SharedJobSource.h"

namespace qor::shell {

const char* WindowCaption(WindowKind kind) {
  switch (kind) {
    case WindowKind::LocalBrowser: return "Local browser";
    case WindowKind::RemoteBrowser: return "Remote browser";
    case WindowKind::StatusWindow: return "Status";
    case WindowKind::Organizer: return "Organizer";
  }
  return "";
}

// Reasons are tried in order: closing, then this kind's limit, then the limit on all panels. When
// none applies while CanCreate still says no, a window is taken to be in the middle of opening.
std::string NewRefusal(const WindowRegistry& windows, WindowKind kind) {
  if (windows.CanCreate(kind)) return {};
  if (windows.Closing()) return "Kelodesk is closing: no new windows.";
  if (windows.Count(kind) >= WindowRegistry::kMaxWindows)
    return std::string("No new") + PanelKeyText(kind) + ": " + std::to_string(WindowRegistry::kMaxWindows) +
           " are open, the most there can be.";
  if (windows.Panels().size() >= static_cast<std::size_t>(WindowRegistry::kMaxWindows))
    return "No new window: " + std::to_string(WindowRegistry::kMaxWindows) + " windows are open, the most there can be.";
  return "A window is being opened; try again.";
}

MainWindowController::MainWindowController(browse::Messenger& messenger, browse::ReceiverLoop::Log log)
    : messenger_(messenger), windows_(messenger), receiver_(windows_, messenger, std::move(log)) {
  windows_.closeRequested.Connect([this] {
    SetCaption(kClosingCaption);
    letEventsRun();
  });
  windows_.windowsClosed.Connect([this] { Unload(); });
}

void MainWindowController::SetCaption(const std::string& c) {
  if (c == caption_) return;
  caption_ = c;
  captionChanged();
}

void MainWindowController::Load() {
  if (loaded_) return;
  loaded_ = true;
  // The order here is the load step's: subsystems first, then the window is shown, then the
  // program registers.
  LoadSubsystems();
  showRequested();
  RegisterProgram();
  // Transfer jobs are followed through the cluster share; a computer of no cluster has none.
  if (const cluster::ClusterShare share = cluster::ClusterShare::Locate(); share.valid()) {
    jobs_ = std::make_unique<windows::SharedJobSource>(share, messenger_.LocalId());
    windows_.SetJobSource(jobs_.get());
  }
  windows_.NewStatus();
  windows_.MinimizeAll();
  windows_.NewLocal();
  windows_.NewRemote();
  windows_.NewOrganizer();
  Arrange(Arrangement::LocalRemoteOrganizer);
  // An EXIT taken while events ran during loading may have closed already.
  if (!windows_.Closing()) SetCaption(browse::kTitle);
}

void MainWindowController::Unload() {
  // Guards against a second windowsClosed, so shell::Unload and ended each run only once.
  if (ended_) return;
  ended_ = true;
  shell::Unload();
  ended();
}

windows::ChildWindow* MainWindowController::New(WindowKind kind) {
  const std::string refusal = NewRefusal(windows_, kind);
  if (!refusal.empty()) {
    statusMessage(refusal);
    return nullptr;
  }
  return windows_.New(kind);
}

std::vector<Placement> MainWindowController::Arrange(Arrangement a) {
  if (!windows_.ArrangeEnabled(a)) return {};
  // Without a frameSize callback the arrangement is computed for a 0 by 0 frame.
  const auto [w, h] = frameSize ? frameSize() : std::pair<double, double>{0, 0};
  auto placements = shell::Arrange(windows_, a, w, h);
  placed(placements);
  return placements;
}

std::vector<OpenWindow> MainWindowController::OpenWindows() {
  std::vector<OpenWindow> r;
  // Closed windows are skipped while the numbers stay as they are, so the list can read "Local
  // browser 1", "Local browser 3".
  for (WindowKind k : {WindowKind::LocalBrowser, WindowKind::RemoteBrowser, WindowKind::StatusWindow, WindowKind::Organizer})
    for (int n = 1; n <= windows_.Count(k); ++n)
      if (!windows_.Window(k, n)->Closed()) r.push_back({k, n, std::string(WindowCaption(k)) + " " + std::to_string(n)});
  return r;
}

AboutBox About(const std::string& copyright, const std::string& comments) {
  const std::string crlf = "\r\n";
  return {"About", std::string(browse::kTitle) + " (" + browse::kAppName + ") by " + kAuthorCredit + crlf + crlf +
                       "Copyright by " + copyright + crlf + crlf + "Note: " + comments};
}

}  // namespace qor::shell
