#pragma once
// The console QORC: takes commands from its input interface file (FileLoc "QORC PO Input") and
// texts that other computers' consoles left in this computer's inbox in the cluster share, and
// delivers each "A:rest" text into program A's input interface file as
// "SET SOURCE = " + source + CR LF + rest. "User:" texts are printed for the person at the console.
//
// State: a Console object holds all the console's state (the share, this computer's address,
// which programs have texts waiting in the inbox); qorc's main() owns the one it runs.
// Threads: one. The thread that made it makes every call (asserted in debug builds); a second
// console of the same computer is another process, and the share's files keep the two apart.
#include "cluster/ClusterShare.h"
#include "cfp/CompanionLog.h"

#include "host/FileOps.h"
#include "host/ModuleLock.h"

#include <cstdint>
#include <ostream>
#include <set>
#include <string>

namespace qor::console {

class Console {
 public:
  Console(std::ostream& userOut, const cfp::CompanionLog& log);

  // Makes sure STATUS holds "Local ID" (the host name when missing), registers QORC, makes this
  // computer's share folders and marks its node online.
  void Start();
  // Marks the node offline and unregisters QORC.
  void Stop();

  // Handles what is waiting in the input queue and the inbox; returns how many items it took.
  int Poll();
  int PollQueue();
  int PollInbox();

  // Acts on one entry of the input queue: a source line and one command line,
  // "DO " + A + ":" + rest or "SENDTO [" + computer + "] " + A + ":" + rest.
  void HandleEntry(const std::string& entry);

  // A program's queue that holds this many bytes takes no more texts until it shrinks: its
  // reader removes entries one at a time, rewriting the rest each time, so a deep queue costs
  // it time in proportion to the square of its depth. Texts wait meanwhile, in order, in this
  // computer's inbox in the share, which gives each text a file of its own.
  static constexpr std::int64_t kQueueLimitBytes = 64 * 1024;

 private:
  void Route(const std::string& source, const std::string& command);
  // fromInbox: the text was waiting in the inbox and its queue was found to have room.
  void DeliverHere(const std::string& source, const std::string& text, bool fromInbox = false);
  bool Park(const std::string& app, const std::string& source, const std::string& text);
  // One text as an item of an inbox (written whole, then renamed into place); its name carries
  // the program the text is for.
  bool WriteInboxItem(const std::string& dir, const std::string& source, const std::string& text) const;
  void Forward(const std::string& computer, const std::string& source, const std::string& text);
  bool TakeInboxItem(const std::string& dir, const std::string& name);
  void HandleInboxText(std::string_view body, bool forwarded, const std::string& from, host::EntryKind node);
  void Drop(const std::string& why, const std::string& what);

  std::ostream& userOut_;
  const cfp::CompanionLog& log_;
  cluster::ClusterShare share_;
  std::string localId_;
  bool warnedNoQueue_ = false;
  bool warnedStuck_ = false;
  bool warnedOddQueue_ = false;
  bool warnedLinkedInbox_ = false;
  std::set<std::string> unknownNodes_;  // senders whose node is not a file, logged once
  std::set<std::string> parked_;  // programs (upper case) with texts waiting in this inbox
  host::OwningThread thread_;
};

}  // namespace qor::console
