#pragma once
// The program's one reader of incoming browsing messages: each tick takes the messages
// waiting (within a time budget), serves a peer's request with its serving local browser or puts a peer's answer
// into the remote browsers showing that peer, and says how soon to tick again.
#include "browse/Messenger.h"
#include "browse/Protocol.h"
#include "browse/WindowSet.h"

#include <cstdint>
#include <functional>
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

  // Handles the messages waiting, in order, for up to budgetMs (at least one); returns the
  // interval in milliseconds until the next tick: 1 after a message, Pulse when none waited.
  int Tick();
  void SetBudgetMs(double ms) { budgetMs_ = ms; }
  void SetClock(Clock clock) { clock_ = std::move(clock); }
  int Interval() const { return interval_; }
  std::uint64_t MessagesHandled() const { return handled_; }

  // Handles one received text as if the last source had sent it (the tick's dispatch).
  void Handle(const std::string& received);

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
  void ClearFileList();
  void FileList(const std::string& parameter);
  template <class F> void ForEachTarget(F&& f);
  LeftOut LeftOutLogger();

  WindowSet& windows_;
  Messenger& messenger_;
  Log log_;
  Clock clock_;
  int interval_ = 1;
  double budgetMs_ = 8;  // short enough that the window stays responsive between ticks
  std::uint64_t handled_ = 0;
};

}  // namespace qor::browse
