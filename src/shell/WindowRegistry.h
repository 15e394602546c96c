#pragma once
// The main window's child windows by kind: four registries numbered 1 to their counters (an
// unsigned byte each), one status-bar panel per window, the "New" commands, "Minimize all",
// panel clicks, which arrangements are available, and the closing flag.
//
// A window is known by its kind and number, which never change; windows stay in the registry
// until it goes. Signals for the main window's views (all fire after the change):
//   windowAdded(w)      a window was made, numbered, initialised and given its panel: make its
//                       view (also for the serving browsers the receiver loop opens)
//   panelAdded(p)       a status-bar panel was added at the end
//   panelChanged(p)     a panel's look (raised or inset) or its text changed: a status window's
//                       panel says how many of its transfers failed
//   menuChanged         the "New" menu or an "Arrange" item was enabled or disabled
//   closeRequested      the closing flag was just set; the windows close next
//   windowsClosed       every window has been closed: the unload step follows
#include "browse/Messenger.h"
#include "browse/WindowSet.h"
#include "organizer/OrganizerModel.h"
#include "windows/ChildWindow.h"
#include "windows/LocalBrowserModel.h"
#include "windows/RemoteBrowserModel.h"
#include "windows/Signal.h"
#include "windows/StatusWindowModel.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace qor::shell {

using windows::WindowKind;

struct Panel {
  std::string key;   // window number + " local browser" and so on
  std::string text;  // "Local browser" and so on, with FailedNote(failed) after it
  bool raised = false;
  WindowKind kind = WindowKind::LocalBrowser;
  int number = 0;
  int failed = 0;    // the window's failed transfers (status windows)
};

enum class Arrangement {
  LocalAndRemote, LocalAndOrganizer, LocalRemoteOrganizer, TwoRemote, TwoRemoteAndLocal
};

class WindowRegistry : public browse::WindowSet {
 public:
  static constexpr int kMaxWindows = 255;

  explicit WindowRegistry(browse::Messenger& messenger);
  ~WindowRegistry() override;

  // The "New" commands; nullptr when the kind's counter or the panel count is at 255, while
  // another window is being made, or once the program is closing.
  windows::LocalBrowserModel* NewLocal();
  windows::RemoteBrowserModel* NewRemote();
  windows::StatusWindowModel* NewStatus();
  organizer::OrganizerModel* NewOrganizer();
  windows::ChildWindow* New(WindowKind kind);
  // True while "New" of this kind would make a window.
  bool CanCreate(WindowKind kind) const;

  windows::LocalBrowserModel& Local(int number) { return *locals_.at(number - 1); }
  windows::RemoteBrowserModel& Remote(int number) { return *remotes_.at(number - 1); }
  windows::StatusWindowModel& Status(int number) { return *statuses_.at(number - 1); }
  organizer::OrganizerModel& Organizer(int number) { return *organizers_.at(number - 1); }
  int OrganizerCount() const { return static_cast<int>(organizers_.size()); }
  int Count(WindowKind kind) const;
  // Window `number` of a kind; nullptr when there is none.
  windows::ChildWindow* Window(WindowKind kind, int number);

  const std::vector<Panel>& Panels() const { return panels_; }
  const Panel* FindPanel(WindowKind kind, int number) const;
  // Minimizes and hides a shown window and raises its panel, or restores a minimized one and
  // insets its panel. The key's leading number and kind name choose the window.
  void PanelClick(const std::string& key);
  void MinimizeAll();
  bool ArrangeEnabled(Arrangement a) const { return arrange_[static_cast<int>(a)]; }
  // xMakeArrangeAvailable: enables what the windows there are allow; nothing is disabled again.
  void MakeArrangeAvailable();

  bool Closing() const { return closing_; }
  // Where status windows, remote browsers and organizers, those open and those to come, read how transfer jobs
  // are doing; nullptr: nowhere (they then see files arrive only on the disk). Must outlive
  // the registry.
  void SetJobSource(windows::JobSource* jobs);

  windows::Signal<windows::ChildWindow&> windowAdded;
  windows::Signal<const Panel&> panelAdded;
  windows::Signal<const Panel&> panelChanged;
  windows::Signal<> menuChanged;
  windows::Signal<> closeRequested;
  windows::Signal<> windowsClosed;

  // browse::WindowSet
  int LocalBrowserCount() const override { return static_cast<int>(locals_.size()); }
  browse::ServingBrowser& LocalBrowser(int number) override { return Local(number); }
  int RemoteBrowserCount() const override { return static_cast<int>(remotes_.size()); }
  browse::BrowsingTarget& RemoteBrowser(int number) override { return Remote(number); }
  int StatusWindowCount() const override { return static_cast<int>(statuses_.size()); }
  browse::StatusView& StatusWindow(int number) override { return Status(number); }
  browse::ServingBrowser* NewLocalBrowser() override { return NewLocal(); }
  // The close request: sets the closing flag, then closes every window for real, kind by kind
  // (local browsers, remote browsers, status windows, organizers), each in ascending number.
  // Runs once; later calls do nothing.
  void RequestClose() override;

 private:
  bool Full(std::size_t count) const;
  template <class W, class Make, class Innit>
  W* Create(std::vector<std::unique_ptr<W>>& list, Make make, Innit innit);
  void Watch(windows::ChildWindow& w);
  // Keeps a status window's panel telling how many of its transfers failed.
  void WatchFailures(windows::StatusWindowModel& s);
  void SetRaised(Panel& p, bool raised);
  Panel* PanelOf(WindowKind kind, int number);
  void SetArrange(Arrangement a);

  browse::Messenger& messenger_;
  windows::JobSource* jobs_ = nullptr;
  std::vector<std::unique_ptr<windows::LocalBrowserModel>> locals_;
  std::vector<std::unique_ptr<windows::RemoteBrowserModel>> remotes_;
  std::vector<std::unique_ptr<windows::StatusWindowModel>> statuses_;
  std::vector<std::unique_ptr<organizer::OrganizerModel>> organizers_;
  std::vector<Panel> panels_;
  std::array<bool, 5> arrange_{true, false, false, false, false};
  bool closing_ = false;
  bool creating_ = false;  // the "New" menu is disabled while a window is being made
};

// Key text after the number and panel text of a kind: " local browser", "Local browser".
const char* PanelKeyText(WindowKind kind);
const char* PanelText(WindowKind kind);
// What a window's panel and title add while it has failures to show: " (2 failed)"; nothing
// without.
std::string FailedNote(int failed);

}  // namespace qor::shell
