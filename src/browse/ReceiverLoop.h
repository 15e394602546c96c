#pragma once
// The program's one reader of incoming browsing messages: each tick takes at most one
// message, serves a peer's request with its serving local browser or puts a peer's answer
// into the remote browsers showing that peer, and says how soon to tick again.
#include "browse/Messenger.h"
#include "browse/Protocol.h"
#include "browse/WindowSet.h"

#include <cstdint>
#include <functional>
#include <vector>
#include <string>

namespace qor::browse {

class ReceiverLoop {
 public:
  using Log = std::function<void(const std::string&)>;
  ReceiverLoop(WindowSet& windows, Messenger& messenger, Log log = {});

  // Handles the next message, if any; returns the interval in milliseconds until the next
  // tick: 1 after a message, Pulse when none was waiting.
  int Tick();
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
  int interval_ = 1;
  std::uint64_t handled_ = 0;
};

}  // namespace qor::browse
