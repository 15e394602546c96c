#pragma once
// The main window without its widgets: the caption of each phase, the load step, the close
// request and the unload step in their order, the menus and what of them is enabled, the
// child windows the "View" menu lists, "New" with its refusal text, "Arrange", "Minimize
// all", the receiver loop, and the About box's text. The view renders these and forwards the
// user's commands; it decides nothing.
//
// Signals (after the change):
//   captionChanged        Caption() changed ("Loading...", the title, "Closing...")
//   showRequested         load step 8: show the window maximized and let pending events run
//   letEventsRun          close request step 3: let pending events run (the caption paints)
//   statusMessage(text)   a message for the status bar (a refused "New")
//   placed(placements)    an arrangement: apply the placements in their order (Arrange.h)
//   ended                 the unload step is done: end the process
// and the registry's own (windowAdded, panelAdded, panelChanged, menuChanged), see
// WindowRegistry.h; a child window's view listens to its model's signals.
#include "browse/Messenger.h"
#include "browse/ReceiverLoop.h"
#include "shell/Arrange.h"
#include "shell/WindowRegistry.h"
#include "windows/JobSource.h"
#include "windows/Signal.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qor::shell {

inline constexpr const char* kLoadingCaption = "Loading...";
inline constexpr const char* kClosingCaption = "Closing...";

// One entry of the "View" menu's list of open child windows.
struct OpenWindow {
  WindowKind kind;
  int number;
  std::string label;  // caption and number: "Local browser 2"
};

struct AboutBox {
  std::string title;  // "About"
  std::string text;   // lines joined with CR LF
};

class MainWindowController {
 public:
  explicit MainWindowController(browse::Messenger& messenger, browse::ReceiverLoop::Log log = {});

  WindowRegistry& Windows() { return windows_; }
  browse::ReceiverLoop& Receiver() { return receiver_; }
  const std::string& Caption() const { return caption_; }

  // The main window's outer size in layout units, asked whenever an arrangement is computed.
  std::function<std::pair<double, double>()> frameSize;

  // The load step, once: subsystems, showRequested, DataBank list and registration, the initial
  // windows (status window, minimize all, local, remote, organizer, arranged), the title.
  void Load();
  // The close request (the window's close box, "Yes, quit!", EXIT from a peer): sets the
  // closing flag, shows "Closing...", closes the windows kind by kind, then unloads. Once.
  void RequestClose() { windows_.RequestClose(); }
  bool Closing() const { return windows_.Closing(); }
  bool Ended() const { return ended_; }

  // The receiver timer's tick; returns the next interval in milliseconds.
  int ReceiverTick() { return receiver_.Tick(); }

  // --- "View" menu
  bool NewEnabled(WindowKind kind) const { return windows_.CanCreate(kind); }
  // "New": the window, or nullptr with the reason in the status bar.
  windows::ChildWindow* New(WindowKind kind);
  bool ArrangeEnabled(Arrangement a) const { return windows_.ArrangeEnabled(a); }
  std::vector<Placement> Arrange(Arrangement a);
  void MinimizeAll() { windows_.MinimizeAll(); }
  // The open child windows, by kind (local, remote, status, organizer) and number.
  std::vector<OpenWindow> OpenWindows();

  windows::Signal<> captionChanged;
  windows::Signal<> showRequested;
  windows::Signal<> letEventsRun;
  windows::Signal<const std::string&> statusMessage;
  windows::Signal<const std::vector<Placement>&> placed;
  windows::Signal<> ended;

 private:
  void SetCaption(const std::string& c);
  void Unload();

  browse::Messenger& messenger_;
  // Before the registry: its status windows read from it until they go.
  std::unique_ptr<windows::JobSource> jobs_;
  WindowRegistry windows_;
  browse::ReceiverLoop receiver_;
  std::string caption_ = kLoadingCaption;
  bool loaded_ = false;
  bool ended_ = false;
};

// Menu captions.
inline constexpr const char* kViewMenu = "View";
inline constexpr const char* kNewMenu = "New";
inline constexpr const char* kArrangeMenu = "Arrange";
inline constexpr const char* kMinimizeAllItem = "Minimize all";
inline constexpr const char* kAboutMenu = "About";
inline constexpr const char* kQuitMenu = "Quit";
inline constexpr const char* kQuitItem = "Yes, quit!";
// A child window's caption: "Local browser", "Remote browser", "Status", "Organizer".
const char* WindowCaption(WindowKind kind);
// Why "New" cannot make a window of this kind now; empty when it can.
std::string NewRefusal(const WindowRegistry& windows, WindowKind kind);

// The About box, given the build's version information (copyright and comments fields).
AboutBox About(const std::string& copyright, const std::string& comments);

}  // namespace qor::shell
