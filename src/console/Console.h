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
#include "cluster/PeerKeys.h"
#include "cfp/CompanionLog.h"

#include "host/ChangeWatcher.h"
#include "host/FileOps.h"
#include "host/PeerFile.h"
#include "host/PeerFolder.h"
#include "host/ModuleLock.h"

#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace qor::console {

class Console {
 public:
  Console(std::ostream& userOut, const cfp::CompanionLog& log);

  // Makes sure STATUS holds "Local ID" (the host name when missing), registers QORC, makes this
  // computer's share folders and marks its node online.
  void Start();
  // Marks the node offline and unregisters QORC.
  void Stop();

  // Tells the watcher what a poll reads (the input queue and this computer's inbox), so that
  // a pause between polls ends when a text arrives. The watcher must outlive the console's
  // polls: while it sees every change, a poll reads only what it reported.
  void WatchInputs(host::ChangeWatcher& wake);
  // Handles what is waiting in the input queue and the inbox; returns how many items it took.
  // After a wake that the watcher reported, only the inputs it named are read (and any that
  // still hold something left behind); otherwise both.
  int Poll();
  // True while texts wait in the inbox for something no watcher reports: a program's full
  // queue to shrink, a sender's node to be a file again, or a queue that could not be taken.
  // Also while the share is not reachable: texts for other computers wait on this computer,
  // and the node is marked online, once it is back, at a poll that no watcher reports.
  bool MustLookAgain() const {
    return !parked_.empty() || !unknownNodes_.empty() || warnedStuck_ || !nodeMarked_ || holding_;
  }
  // True when the last poll left entries in the input queue because it took a batch's worth;
  // otherwise it took everything there was, and only what came meanwhile waits.
  bool QueueWasCut() const { return queueCut_; }
  int PollQueue();
  int PollInbox();

  // Acts on one entry of the input queue: a source line and one command line,
  // "DO " + A + ":" + rest or "SENDTO [" + computer + "] " + A + ":" + rest. What it delivers
  // or forwards is written when the poll ends, or by Flush.
  void HandleEntry(const std::string& entry);
  // Writes every gathered batch; then removes the inbox items whose texts they carried.
  void Flush();

  // A program's queue that holds this many bytes takes no more texts until it shrinks: its
  // reader removes entries one at a time, rewriting the rest each time, so a deep queue costs
  // it time in proportion to the square of its depth. Texts wait meanwhile, in order, in this
  // computer's inbox in the share, which gives each text a file of its own.
  static constexpr std::int64_t kQueueLimitBytes = 64 * 1024;

 private:
  // Texts for one program, of this computer or of another one, gathered while a poll reads and
  // written when it ends (Flush), in the order they came: one queue append, or one inbox item,
  // for many texts instead of one each.
  struct Text {
    std::string source;
    std::string text;  // "A:rest" as it came
    std::string rest;  // what the program reads after the source line
  };
  struct Batch {
    std::string computer;  // upper case; empty for this computer
    std::string app;       // as the first text named it
    std::string queue;     // this computer's program: its input interface file
    bool fromInbox = false;
    std::vector<Text> texts;
  };

  // A program's queue as FileLoc names it (empty when it names none) and what stands there,
  // looked up once for all the texts of a poll rather than several times for each.
  struct QueueLook {
    std::string named;
    host::EntryKind kind = host::EntryKind::Missing;
    bool full = false;  // a regular file of kQueueLimitBytes or more
  };
  const QueueLook& LookUp(const std::string& app);
  bool IsKnownProgram(const std::string& app);

  void Route(const std::string& source, const std::string& command);
  // fromInbox: the text was waiting in the inbox and its queue was found to have room.
  void DeliverHere(const std::string& source, const std::string& text, bool fromInbox = false);
  bool Park(Batch& batch);
  void Forward(const std::string& computer, const std::string& source, const std::string& text);
  // Keeps texts for other computers in this computer's own queue while the share is not
  // reachable; they go out, in order, once it is back.
  void Hold(const std::string& computer, const std::vector<Text>& texts, std::size_t from);
  int PollHeld();
  // Marks the node online once the share is reachable, if the start could not.
  void MarkOnlineWhenReachable();
  Batch& BatchFor(const std::string& computer, const std::string& app, bool fromInbox);
  void FlushForward(Batch& batch);
  // Writes the texts into inbox items of inbox, several to an item when batches; returns how
  // many of them (from the first on) were written.
  // staging: a folder the items are written in before they move into inbox (null: beside it).
  // signFor: the computer whose inbox it is, when the items are to be signed for it.
  std::size_t WriteInboxItems(const host::PeerFolder& inbox, const std::vector<Text>& texts, bool batches,
                              const host::PeerFolder* staging, const std::string& signFor) const;
  bool TakeInboxItem(const host::PeerFolder& inbox, const std::string& dir, const std::string& name);
  // What the node of a computer that forwarded texts is, looked at once per poll of the inbox.
  host::EntryKind NodeKindOf(const std::string& from);
  void HandleInboxText(std::string_view sourced, const std::string& from);
  void Drop(const std::string& why, const std::string& what);

  std::ostream& userOut_;
  const cfp::CompanionLog& log_;
  cluster::ClusterShare share_;
  std::string localId_;
  cluster::PeerKeys peers_{cluster::ClusterShare(""), ""};  // set by Start
  bool warnedNoQueue_ = false;
  bool warnedStuck_ = false;
  bool warnedOddQueue_ = false;
  bool warnedLinkedInbox_ = false;
  bool queueCut_ = false;
  bool nodeMarked_ = true;  // false while a node that should be online could not be marked so
  bool holding_ = false;    // texts wait in heldQueue_ for the share
  bool warnedUnreachable_ = false;
  std::string heldQueue_;
  host::ChangeWatcher* wake_ = nullptr;
  std::string watchedQueue_, watchedInbox_;  // host paths as the watcher knows them
  std::set<std::string> unknownNodes_;  // senders whose node is not a file, logged once
  std::set<std::string> parked_;  // programs (upper case) with texts waiting in this inbox
  std::vector<Batch> batches_;
  std::vector<std::string> taken_;  // names of the inbox items whose texts are in batches_
  // This computer's inbox, opened for one poll (a descriptor kept from poll to poll would keep
  // a network share from being unmounted, and a remounted share's inbox from being read).
  host::PeerFolder heldInbox_ = host::PeerFolder::Missing();  // read by PollInbox
  std::map<std::string, host::EntryKind> nodeKinds_;  // by upper-case address, for one poll
  std::map<std::string, QueueLook> looks_;  // by upper-case program, for one poll
  host::OwningThread thread_;
};

}  // namespace qor::console
