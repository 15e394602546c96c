#pragma once
// A status window without its window: the computers online and the files on their way. Its
// checker settles pending files that have arrived here, relists the local browsers showing
// their directory and pushes the new listing to the computers those browsers serve.
//
// Files that a transfer job carries are followed through the job's record: per row the bytes
// done, the speed and the time left while it copies, and how it ended (arrived, failed with the
// reason, skipped, cancelled). A failed or cancelled job can be asked for again; an unfinished
// one can be cancelled. Records come from a JobSource, read away from the window; FollowJobs
// takes its latest reading on the window's tick and only compares, so the window never waits
// for the share.
//
// Rows that ended (arrived, failed, skipped, cancelled) stay, showing how they ended, until the
// user drops them or ForgetOldRows lets them go some minutes later: a failure must not vanish
// before anyone saw it. Failed() counts the failures for whatever shows them outside the window.
//
// The window's schedule is the same with a view and without one: FollowJobs every
// kFollowIntervalMs, CheckerTick every kCheckerIntervalMs.
//
// Views listen to rowEvents (the pending rows; one changed() per row that moved),
// selection.changed and contentChanged (the computer list).
#include "browse/Messenger.h"
#include "browse/StatusView.h"
#include "browse/WindowSet.h"
#include "messaging/TransferProgress.h"
#include "windows/ChildWindow.h"
#include "windows/JobSource.h"
#include "windows/KeyedSelection.h"
#include "windows/RowEvents.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qor::windows {

class StatusWindowModel : public ChildWindow, public browse::StatusView {
 public:
  static constexpr int kCheckerIntervalMs = 5000;
  // How often a view hands the latest job records to FollowJobs.
  static constexpr int kFollowIntervalMs = 500;
  // A peer's notice names only the path: a record to that path counts as its job when it is
  // unfinished, or started at most this long before the notice (clocks of computers differ).
  static constexpr std::int64_t kNoticeMatchSlackMs = 2 * 60 * 1000;

  // How a row's transfer stands, for the view's colours and buttons.
  enum class Phase { Waiting, Queued, Copying, Verifying, Arrived, Failed, Skipped, Cancelled };
  enum Column { kFile, kProgress, kSpeed, kTimeLeft, kState, kAction, kColumnCount };

  struct Row {
    std::string key;  // unique in this window, never reused; equal URLs are two rows
    browse::PendingFile file;
    std::int64_t listedMs = 0;                   // when the row was listed, by this computer's clock
    std::int64_t changedMs = 0;                  // when it was listed or its record last changed, the same clock
    std::optional<transfer::JobRecord> record;   // the job's latest record, once one was read
    messaging::RateMeter rate;
    bool cancelAsked = false;
    bool settled = false;  // arrived here, and the browsers showing its directory were relisted
    Phase phase = Phase::Waiting;
    std::optional<int> percent;                  // for a progress bar; none: no bar
    std::array<std::string, kColumnCount> cells; // what the view shows, by Column
  };

  StatusWindowModel(browse::WindowSet& windows, browse::Messenger& messenger, JobSource* jobs = nullptr);

  // swInnit: refreshes the computers and takes the union of every status window's pending files.
  void Innit();
  // Rebuilds this window's computer list and the computer boxes of every browser.
  void RefreshNodes();
  const std::vector<std::string>& Nodes() const override { return nodes_; }

  // --- pending files
  using browse::StatusView::AddPending;
  void AddPending(browse::PendingFile file) override;
  const std::vector<std::string>& Pending() const override { return urls_; }
  // The files not yet settled here, with what is known of their jobs (a new window takes them).
  std::vector<browse::PendingFile> PendingFiles() const override;
  const std::deque<Row>& Rows() const { return rows_; }
  RowEvents rowEvents;
  KeyedSelection selection;
  // One row selected by position (nothing for nullopt), and the first selected one.
  void SelectPending(std::optional<std::size_t> index);
  std::optional<std::size_t> SelectedPending() const;

  // "Drop file": the selected rows leave the list (their jobs go on).
  void DropPendingFile();
  // Settles the files that have arrived here, once each: relists the local browsers showing
  // their directory and sends the new listing to the computers those browsers serve. The rows
  // stay, marked arrived.
  void CheckPendingFiles();
  // The checker's tick: CheckPendingFiles, then ForgetOldRows at nowMs.
  void CheckerTick(std::int64_t nowMs);
  // Rows whose transfer failed (a failure retried or dropped no longer counts).
  int Failed() const;

  // What a window keeps of rows nobody dropped: a row that ended (its job's end, or its file
  // settled here) for endedMs after it saw the end, any other row until nothing changed about
  // it for staleMs (a copying job's record changes several times a second), and at most
  // maxRows, the oldest going first.
  struct Retention {
    std::int64_t endedMs = 10 * 60 * 1000;
    std::int64_t staleMs = 24LL * 3600 * 1000;
    std::size_t maxRows = 1000;
  };
  // Drops the rows that keep no longer (by this computer's clock, nowMs); the jobs' records
  // stay as they are. Returns how many went.
  std::size_t ForgetOldRows(std::int64_t nowMs, const Retention& keep);
  std::size_t ForgetOldRows(std::int64_t nowMs) { return ForgetOldRows(nowMs, Retention{}); }

  // --- jobs
  void SetJobSource(JobSource* jobs) {
    jobs_ = jobs;
    seenGeneration_ = 0;
  }
  bool FollowsJobs() const { return jobs_ != nullptr; }
  // The window's follow tick: applies the source's latest reading, if it is new.
  void FollowJobs();
  bool CanRetry(std::size_t row) const;
  bool CanCancel(std::size_t row) const;
  // Sends the row's request again under a new job; false when the row cannot be retried.
  bool Retry(const std::string& key);
  // "Retry all failed": every selected row that can be retried; returns how many were.
  int RetrySelected();
  // "Cancel": asks the services to stop the selected rows' unfinished jobs; returns how many.
  int CancelSelected();
  bool AnySelectedRetryable() const;
  bool AnySelectedCancellable() const;

 private:
  void Insert(browse::PendingFile file);
  void RemoveAt(std::size_t i);
  // Works out the row's phase, bar and cells from what it knows.
  void Describe(Row& row) const;
  using JobIndex = std::unordered_map<std::string_view, const transfer::JobRecord*>;
  // The record in the reading that belongs to the row; nullptr when none does.
  const transfer::JobRecord* MatchRecord(const Row& row, const JobSnapshot& snapshot, const JobIndex& byId) const;
  // The request that sends the row's file again: its own, or, for a peer's notice whose job
  // fetches a file to this computer, a download rebuilt from the record.
  std::optional<browse::TransferAsk> RetryAsk(const Row& row) const;
  std::optional<std::size_t> Find(const std::string& key) const;

  browse::WindowSet& windows_;
  browse::Messenger& messenger_;
  JobSource* jobs_;
  std::uint64_t seenGeneration_ = 0;
  std::vector<std::string> nodes_;
  std::deque<Row> rows_;
  std::vector<std::string> urls_;  // the rows' URLs, kept alongside for Pending()
  std::uint64_t nextKey_ = 1;
};

}  // namespace qor::windows
