#pragma once
// A remote browser without its window: the computer browsed, and the drives, directory path,
// directory entries and file rows its serving browser reported. Every user action sends one
// request and marks what it makes out of date as waiting (shown grey) until the answer comes.
//
// Views listen to rowEvents (the file rows: one inserted() per receiver tick, not per row),
// selection.changed, waitingChanged (the grey flags below) and contentChanged ("Browse on:",
// drives, path, directory entries, view mode).
#include "browse/BrowsingTarget.h"
#include "browse/Messenger.h"
#include "windows/ChildWindow.h"
#include "windows/KeySet.h"
#include "windows/KeyedSelection.h"
#include "windows/Question.h"
#include "windows/RowEvents.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace qor::windows {

class RemoteBrowserModel : public ChildWindow, public browse::BrowsingTarget {
 public:
  explicit RemoteBrowserModel(browse::Messenger& messenger);

  // rbInnit: takes the computer list of the first status window, when there is one.
  void Innit(const std::vector<std::string>* firstStatusNodes);

  // --- "Browse on:"
  const std::vector<std::string>& NodeChoices() const { return nodeChoices_; }
  void SetNodeChoices(std::vector<std::string> nodes) override;
  std::string NodesText() const override { return nodesText_; }
  // The user picks a computer: asks it for access.
  void ChooseNode(const std::string& computer);

  // --- drives
  const std::vector<std::string>& Drives() const { return drives_; }
  std::optional<std::size_t> SelectedDrive() const { return selectedDrive_; }
  std::string DriveText() const;
  void SelectDrive(std::size_t index) override;

  // --- path box and directory entries
  const std::string& PathText() const { return pathText_; }
  // Keeps the closing backslash: a text without one gets it appended.
  void SetPathText(const std::string& path) override;
  void PressEnter();
  const std::vector<std::string>& Directories() const { return directories_; }
  // A double click (or Enter) on a directory entry.
  void OpenDirectoryEntry(std::size_t index);
  // Keyboard: Backspace asks for the parent directory, F5 for the directory shown again.
  void GoUp() { SendDirectory(".."); }
  void Refresh();
  // A double click (or Enter) on a file row: the system beep, nothing else.
  void ActivateRow(Question& question) { question.Beep(); }

  // --- rows
  const std::deque<browse::FileRow>& Rows() const { return rows_; }
  RowEvents rowEvents;
  // Held by row key, so that rows a peer pushes unasked do not move it onto other files.
  KeyedSelection selection;
  // Selects the rows now at these positions (what a view does when the user selects).
  void SetSelected(const std::vector<std::size_t>& rows) { selection.SelectRows(rows); }
  // Asks first, then requests the deletion of each selected row's file on the computer.
  int DeleteSelected(Question& question);
  ListViewMode View() const { return view_; }
  void ChangeView() {
    view_ = view_ == ListViewMode::Report ? ListViewMode::Icon : ListViewMode::Report;
    ContentChanged();
  }

  // Waiting flags: the control shows out-of-date content until its answer arrives.
  bool DrivesWaiting() const { return drivesWaiting_; }
  bool DirectoriesWaiting() const { return dirsWaiting_; }
  bool PathWaiting() const { return pathWaiting_; }
  bool RowsWaiting() const { return rowsWaiting_; }
  bool AnyWaiting() const { return drivesWaiting_ || dirsWaiting_ || pathWaiting_ || rowsWaiting_; }

  // --- answers, applied by the receiver loop
  void ClearDrives() override;
  std::size_t AddDrive(const std::string& entry) override;
  std::size_t DriveCount() const override { return drives_.size(); }
  void DrivesAnswered() override;
  void ClearDirectories() override;
  void AddDirectory(const std::string& entry) override { directories_.push_back(entry); }
  std::size_t DirectoryCount() const override { return directories_.size(); }
  void DirectoriesAnswered() override;
  void ClearRows() override;
  bool InsertRow(std::size_t pos, browse::FileRow row) override;
  void SetCell(std::size_t hint, const std::string& key, int column, const std::string& text) override;
  void RowsAnswered() override;
  bool TellViews() override;
  // Rows of cleared listings not yet let go of (TellViews lets go of them a slice at a time).
  std::size_t RowsBeingReleased() const;

 private:
  // Rows let go of per tick: a fraction of a millisecond, however big the listing was.
  static constexpr std::size_t kReleaseStepRows = 1024;
  // A cleared listing's rows and keys, let go of a slice per tick: freeing a hundred thousand
  // at once held the window up, and freeing them on another thread left the window's thread
  // to sort the hundreds of thousands of small blocks it had given back, at its next
  // allocations, just as the next listing began.
  struct Released {
    std::deque<browse::FileRow> rows;
    KeySet keys;
  };
  void ReleaseStep();
  void SendDirectory(const std::string& directory);
  void Send(const std::string& text);
  void SetWaiting(bool drives, bool dirs, bool path, bool rows);
  // Position of the row with this key, looked for at hint first and then outward from it.
  std::optional<std::size_t> FindRow(const std::string& key, std::size_t hint) const;

  browse::Messenger& messenger_;
  std::vector<std::string> nodeChoices_;
  std::string nodesText_;
  std::vector<std::string> drives_;
  std::optional<std::size_t> selectedDrive_;
  std::string pathText_;
  std::string listedPath_;  // the path of the last directory list, for Refresh
  std::vector<std::string> directories_;
  // Rows arrive in front of the list a few at a time; a deque keeps that linear overall.
  std::deque<browse::FileRow> rows_;
  KeySet keys_;
  std::deque<Released> released_;
  ListViewMode view_ = ListViewMode::Report;
  bool drivesWaiting_ = true, dirsWaiting_ = true, pathWaiting_ = true, rowsWaiting_ = false;
};

}  // namespace qor::windows
