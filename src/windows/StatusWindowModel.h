#pragma once
// A status window without its window: the computers online and the files on their way. Its
// checker settles pending files that have arrived here, relists the local browsers showing
// their directory and pushes the new listing to the computers those browsers serve.
//
// Its lists are short: views refresh them from the getters on contentChanged.
#include "browse/Messenger.h"
#include "browse/StatusView.h"
#include "browse/WindowSet.h"
#include "windows/ChildWindow.h"

#include <optional>
#include <string>
#include <vector>

namespace qor::windows {

class StatusWindowModel : public ChildWindow, public browse::StatusView {
 public:
  static constexpr int kCheckerIntervalMs = 5000;

  StatusWindowModel(browse::WindowSet& windows, browse::Messenger& messenger);

  // swInnit: refreshes the computers and takes the union of every status window's pending files.
  void Innit();
  // Rebuilds this window's computer list and the computer boxes of every browser.
  void RefreshNodes();
  const std::vector<std::string>& Nodes() const override { return nodes_; }

  void AddPending(const std::string& url) override {
    pending_.push_back(url);
    ContentChanged();
  }
  const std::vector<std::string>& Pending() const override { return pending_; }
  void SelectPending(std::optional<std::size_t> index) {
    selected_ = index && *index < pending_.size() ? index : std::nullopt;
  }
  std::optional<std::size_t> SelectedPending() const { return selected_; }
  // Removes the selected entry (one entry, even when others read the same).
  void DropPendingFile();
  // The checker's tick.
  void CheckPendingFiles();

 private:
  browse::WindowSet& windows_;
  browse::Messenger& messenger_;
  std::vector<std::string> nodes_;
  std::vector<std::string> pending_;
  std::optional<std::size_t> selected_;
};

}  // namespace qor::windows
