#pragma once
// A remote browser without its window: the computer browsed, and the drives, directory path,
// directory entries and file rows its serving browser reported. Every user action sends one
// request and marks what it makes out of date as waiting (shown grey) until the answer comes.
//
// A computer that sends no answer within kAnswerTimeout is reported in the window's notice,
// which names it; the window leaves the grey state and asks the computer for access again
// every kRetryInterval, and once it answers, goes back to the directory it showed. The notice
// also says when the computer chosen is no longer online, when a typed path or a folder is not
// there, and how the deletions asked here ended: a deleted file's row goes as soon as its job's
// record says so.
//
// Views listen to rowEvents (the file rows: one inserted() per receiver tick, not per row),
// selection.changed, waitingChanged (the grey flags below) and contentChanged ("Browse on:",
// drives, path, directory entries, view mode, notice).
#include "browse/BrowsingTarget.h"
#include "browse/Messenger.h"
#include "windows/ChildWindow.h"
#include "windows/FileWork.h"
#include "windows/JobSource.h"
#include "windows/KeySet.h"
#include "windows/KeyedSelection.h"
#include "windows/Question.h"
#include "windows/RowEvents.h"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor::windows {

class RemoteBrowserModel : public ChildWindow, public browse::BrowsingTarget {
 public:
  // Monotonic seconds; the host clock unless a test drives its own.
  using Clock = std::function<double()>;
  // A healthy peer answers within a second or two (its receiver polls once per Pulse).
  static constexpr double kAnswerTimeout = 5;
  static constexpr double kRetryInterval = 5;
  // Without job records to follow, the directory is listed again this long after a deletion
  // was asked for: the peer's service has deleted by then.
  static constexpr double kRelistAfterDelete = 2;

  explicit RemoteBrowserModel(browse::Messenger& messenger);
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  // Where the jobs of the deletions asked here are followed; nullptr: nowhere.
  void SetJobSource(JobSource* jobs) { jobs_ = jobs; }

  // rbInnit: takes the computer list of the first status window, when there is one.
  void Innit(const std::vector<std::string>* firstStatusNodes);

  // --- "Browse on:"
  const std::vector<std::string>& NodeChoices() const { return nodeChoices_; }
  // Replaces the "Browse on:" list. The computer chosen stays chosen while it is listed; one
  // that is not is no longer chosen, and the notice says so.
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
  // Asks first, naming the files and the computer, then requests the deletion of each
  // selected row's file on the computer. Nothing selected: the beep; no computer chosen: a
  // warning.
  int DeleteSelected(Question& question);
  // Deletions asked and not yet known to have ended.
  std::size_t DeletionsUnderWay() const { return deletions_.size(); }
  // A new folder or a rename asked on the computer browsed: once its job ended the directory
  // it changed is listed again when it is shown, and a failure is told in the notice.
  void Follow(const std::string& jobId, FollowedJobs::Job job);
  std::size_t FileWorkUnderWay() const { return fileWork_.Size(); }

  // What the window has to tell the user (empty: nothing), shown near the list.
  const std::string& Notice() const { return notice_; }
  // The computer chosen sent nothing for kAnswerTimeout since a request.
  bool NotAnswering() const { return silent_; }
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
  void Heard() override;
  // Checks for a computer that does not answer and for ended deletions; run at each receiver
  // tick (TellViews), and by tests.
  void Check();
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
  // A request: the computer is expected to answer it.
  void Send(const std::string& text);
  void SetNotice(std::string text);
  void FollowDeletions();
  void FollowFileWork();
  void RemoveRow(const std::string& key);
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

  Clock clock_;
  JobSource* jobs_ = nullptr;
  std::string notice_;
  double askedAt_ = -1;   // when the last request went out; -1: nothing is waiting for one
  double heardAt_ = -1;   // when the computer last answered
  double retryAt_ = 0;    // while silent: when access is asked for again
  bool silent_ = false;
  bool resume_ = false;   // access asked again: the drive list that answers it goes back to listedPath_
  // The directory a typed path or a subdirectory entry asked for, compared with the answer.
  std::string expectedPath_;
  struct Deletion {
    std::string computer, directory, name;
  };
  std::map<std::string, Deletion> deletions_;  // by job id
  FollowedJobs fileWork_;
  double relistAt_ = -1;  // no job records: when to list the directory again after deleting
  std::uint64_t seenGeneration_ = 0;
};

}  // namespace qor::windows
