#pragma once
// The main window's child windows by kind: four registries numbered 1 to their counters (an
// unsigned byte each), one status-bar panel per window, the "New" commands, "Minimize all",
// panel clicks, which arrangements are available, and the closing flag.
#include "browse/Messenger.h"
#include "browse/WindowSet.h"
#include "windows/ChildWindow.h"
#include "windows/LocalBrowserModel.h"
#include "windows/RemoteBrowserModel.h"
#include "windows/StatusWindowModel.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qor::shell {

enum class WindowKind { LocalBrowser, RemoteBrowser, StatusWindow, Organizer };

struct Panel {
  std::string key;   // window number + " local browser" and so on
  std::string text;  // "Local browser" and so on
  bool raised = false;
};

enum class Arrangement {
  LocalAndRemote, LocalAndOrganizer, LocalRemoteOrganizer, TwoRemote, TwoRemoteAndLocal
};

class WindowRegistry : public browse::WindowSet {
 public:
  static constexpr int kMaxWindows = 255;

  explicit WindowRegistry(browse::Messenger& messenger);

  // The "New" commands; nullptr when the kind's counter or the panel count is at 255.
  windows::LocalBrowserModel* NewLocal();
  windows::RemoteBrowserModel* NewRemote();
  windows::StatusWindowModel* NewStatus();
  windows::ChildWindow* NewOrganizer();
  // Makes the organizer windows (their model lives with the organizer); default a bare window.
  std::function<std::unique_ptr<windows::ChildWindow>()> makeOrganizer;

  windows::LocalBrowserModel& Local(int number) { return *locals_.at(number - 1); }
  windows::RemoteBrowserModel& Remote(int number) { return *remotes_.at(number - 1); }
  windows::StatusWindowModel& Status(int number) { return *statuses_.at(number - 1); }
  windows::ChildWindow& Organizer(int number) { return *organizers_.at(number - 1); }
  int OrganizerCount() const { return static_cast<int>(organizers_.size()); }

  const std::vector<Panel>& Panels() const { return panels_; }
  // Minimizes a shown window and raises its panel, or restores a minimized one and insets it.
  void PanelClick(const std::string& key);
  void MinimizeAll();
  bool ArrangeEnabled(Arrangement a) const { return arrange_[static_cast<int>(a)]; }
  void MakeArrangeAvailable();

  bool Closing() const { return closing_; }
  // Called once by the close request, before the windows go.
  std::function<void()> onClose;

  // browse::WindowSet
  int LocalBrowserCount() const override { return static_cast<int>(locals_.size()); }
  browse::ServingBrowser& LocalBrowser(int number) override { return Local(number); }
  int RemoteBrowserCount() const override { return static_cast<int>(remotes_.size()); }
  browse::BrowsingTarget& RemoteBrowser(int number) override { return Remote(number); }
  int StatusWindowCount() const override { return static_cast<int>(statuses_.size()); }
  browse::StatusView& StatusWindow(int number) override { return Status(number); }
  browse::ServingBrowser* NewLocalBrowser() override { return NewLocal(); }
  // Sets the closing flag and closes every window, kind by kind (the close request).
  void RequestClose() override;

 private:
  bool Full(std::size_t count) const;
  template <class W, class Make, class Innit>
  W* Create(std::vector<std::unique_ptr<W>>& list, Make make, Innit innit, const char* keyText, const char* panelText);
  void AddPanel(windows::ChildWindow& w, int number, const char* keyText, const char* panelText);
  windows::ChildWindow* Find(const std::string& key);

  browse::Messenger& messenger_;
  std::vector<std::unique_ptr<windows::LocalBrowserModel>> locals_;
  std::vector<std::unique_ptr<windows::RemoteBrowserModel>> remotes_;
  std::vector<std::unique_ptr<windows::StatusWindowModel>> statuses_;
  std::vector<std::unique_ptr<windows::ChildWindow>> organizers_;
  std::vector<Panel> panels_;
  std::array<bool, 5> arrange_{true, false, false, false, false};
  bool closing_ = false;
  bool creating_ = false;  // the "New" menu is disabled while a window is being made
};

}  // namespace qor::shell
