#pragma once
// The program's one reader of incoming browsing messages: each tick takes the messages
// waiting (within a time budget), serves a peer's request with its serving local browser or puts a peer's answer
// into the remote browsers showing that peer, and says how soon to tick again.
#include "browse/Messenger.h"
#include "browse/Protocol.h"
#include "browse/WindowSet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>
#include <string>
#include <utility>

namespace qor::browse {

class ReceiverLoop {
 public:
  using Log = std::function<void(const std::string&)>;
  // Monotonic seconds; the host clock unless a test drives its own.
  using Clock = std::function<double()>;
  ReceiverLoop(WindowSet& windows, Messenger& messenger, Log log = {});

  // Handles the messages waiting, in order, for up to budgetMs (at least one, or a part of a
  // long file list); returns the interval in milliseconds until the next tick: 1 after a
  // message, while one is still being put in or while a browser has rows to let go of, Pulse
  // when none waited.
  int Tick();
  void SetBudgetMs(double ms) { budgetMs_ = ms; }
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  int Interval() const { return interval_; }
  std::uint64_t MessagesHandled() const { return handled_; }

  // Handles one received text as if the last source had sent it, wholly (the tick's dispatch);
  // a file list still being put in by the ticks is finished first.
  void Handle(const std::string& received);
  // True while a file list is still being put into the browsers, over the ticks to come.
  bool Applying() const { return fileList_.has_value(); }

  // The serving browser for a computer: the highest-numbered local browser whose "For user:"
  // names it (trimmed, any case); nullptr when there is none.
  ServingBrowser* FindServing(const std::string& computer);

 private:
  void AccessPlease();
  void Drive(const std::string& parameter);
  void Directory(const std::string& parameter);
  void Exit();
  std::vector<std::string> TravellingEntries(const std::string& parameter);
  void DriveList(const std::string& parameter);
  void DirectoryList(const std::string& parameter);
  // The directory list of a serving browser, after its entries whole when they need that.
  void ReplyDirectoryList(ServingBrowser& s);
  void ClearFileList();
  // A file list is put in a slice of records at a time, until `until` (clock seconds) has
  // passed; a list that needs longer goes on in the next ticks.
  struct FileListCursor {
    std::string source;     // the sender's key: its remote browsers are filled
    std::string parameter;  // the records
    std::size_t at = 0;     // where reading goes on
    std::size_t records = 0;  // records put in so far; the next goes in behind them
  };
  void Dispatch(const std::string& received, double until);
  void ContinueFileList(double until);
  template <class F> void ForEachTarget(F&& f);
  template <class F> void ForEachTargetOf(const std::string& sourceKey, F&& f);
  LeftOut LeftOutLogger();

  WindowSet& windows_;
  Messenger& messenger_;
  Log log_;
  Clock clock_;
  int interval_ = 1;
  // Short enough that the window stays responsive between ticks: on a busy machine a thread
  // that runs 8 ms at a stretch is preempted and waits behind the others for as long again,
  // where one that stops after 4 ms is soon back.
  double budgetMs_ = 4;
  std::uint64_t handled_ = 0;
  std::optional<FileListCursor> fileList_;
  // By sender: the entries whole that came before its next directory list.
  std::map<std::string, DirectoryEntries> wholeEntries_;
};

}  // namespace qor::browse
