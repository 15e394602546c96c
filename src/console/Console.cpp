#include "console/Console.h"

#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "databank/FaultHook.h"
#include "host/Environment.h"
#include "host/File.h"
#include "host/FileOps.h"
#include "host/FileSystem.h"
#include "host/PeerFile.h"
#include "host/Prefix.h"
#include "keys/Signing.h"
#include "messaging/Messaging.h"
#include "status/Status.h"

#include <cassert>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::console {
namespace {

constexpr const char* kApp = "QORC";
// First line of a text parked in another computer's inbox: the console that forwarded it.
constexpr std::string_view kForwardedBy = "QORC FROM ";
// A console whose computer has a key adds a second line, the signature (keys/SignedItem.h) over
// the item without it, for the computer whose inbox it is; it does so only for computers that
// check signatures (PeerKeys::ChecksSignatures), whose consoles expect it there.
// An inbox item that carries several texts: this first line, then per text its length in
// bytes in decimal, CR LF, the text ("SET SOURCE = " + sender + CR LF + "A:rest") and CR LF.
// A single text keeps the older form (kForwardedBy, the source line, the text), which every
// console reads; items of several texts go only to computers whose node says their console
// reads them (ClusterShare::ReadsBatches).
constexpr std::string_view kBatchFrom = "QORC BATCH FROM ";
// Upper bound of queue entries taken in one poll, so that the inbox gets its turn.
constexpr std::size_t kQueueBatch = 256;
// Upper bound of inbox items whose texts are gathered before they are written and removed.
constexpr std::size_t kInboxBatch = 256;
// An item of several texts stays well below what a console reads of one item.
constexpr std::size_t kBatchItemBytes = 1024 * 1024;
// Separates an inbox item's unique name from the program it is for, so that texts for a
// program whose queue is full can be passed over without reading them. Program names never
// hold it.
constexpr char kItemProgram = '=';

std::string_view StripLeadingBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && host::EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

std::string OneLine(std::string_view s) {
  std::string out;
  for (char c : s) out += (c == '\r' || c == '\n') ? ' ' : c;
  return out;
}

// The program a text "A:rest" is for, when that name is usable; empty otherwise.
std::string ProgramOf(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos) return {};
  const std::string app(host::Trim(text.substr(0, colon)));
  return cluster::ClusterShare::SafeName(app) == app ? app : std::string{};
}


std::string ItemName(const std::string& app) {
  std::string name = cluster::ClusterShare::UniqueName();
  if (!app.empty()) name += kItemProgram + app;
  return name;
}

std::string ProgramOfItem(const std::string& name) {
  const size_t at = name.rfind(kItemProgram);
  return at == std::string::npos ? std::string{} : name.substr(at + 1);
}

// The program's input interface file, where the console delivers its texts.
std::string QueueOf(const std::string& app) { return std::string(host::Trim(messaging::InterfaceFileOf(app))); }

bool QueueIsFull(const std::string& queuePath) {
  if (queuePath.empty()) return false;
  const auto info = host::Stat(cfp::ResolveInterfacePath(queuePath));
  return info && !info->isDir && info->size >= Console::kQueueLimitBytes;
}

}  // namespace

Console::Console(std::ostream& userOut, const cfp::CompanionLog& log)
    : userOut_(userOut), log_(log), share_(cluster::ClusterShare::Locate()) {}

const Console::QueueLook& Console::LookUp(const std::string& app) {
  const auto [it, added] = looks_.try_emplace(host::Upper(app));
  if (!added) return it->second;
  QueueLook& look = it->second;
  // Only looked up: naming a queue here would let any peer make one.
  look.named = std::string(host::Trim(messaging::InterfaceFileOf(app, false)));
  if (look.named.empty()) return look;
  const std::string hostPath = host::HostPath(cfp::ResolveInterfacePath(look.named));
  struct stat st {};
  if (hostPath.empty() || ::lstat(hostPath.c_str(), &st) != 0) return look;
  look.kind = S_ISLNK(st.st_mode)   ? host::EntryKind::Link
              : S_ISREG(st.st_mode) ? host::EntryKind::File
              : S_ISDIR(st.st_mode) ? host::EntryKind::Folder
                                    : host::EntryKind::Other;
  look.full = look.kind == host::EntryKind::File && st.st_size >= kQueueLimitBytes;
  return look;
}

// A program this computer has: its input queue is named in FileLoc, or it is listed in STATUS.
bool Console::IsKnownProgram(const std::string& app) {
  return !LookUp(app).named.empty() || status::IsAppInstalled(app) || status::IsAppRunning(app);
}

void Console::Start() {
  localId_ = std::string(host::Trim(status::LocalId()));
  if (localId_.empty()) {
    // Only `qor init` and the console name the computer; the host name is the usual choice.
    (void)databank::Set(status::StatusPath(), "Local ID", host::HostName());
    localId_ = std::string(host::Trim(status::LocalId()));
  }
  status::RegisterApp(kApp);
  // A missing input queue costs each poll a search of its folder for another spelling of the
  // name; an empty one is found at once, and writers append to it as they would have made it.
  if (const std::string input(host::Trim(databank::Query(databank::kFileLoc, "QORC PO Input"))); !input.empty()) {
    const std::string resolved = cfp::ResolveInterfacePath(input);
    if (host::KindOf(resolved) == host::EntryKind::Missing && host::IsDirectory(std::string(host::DirectoryPart(resolved))))
      (void)host::File::Open(resolved, host::File::Mode::Append);
  }
  share_ = cluster::ClusterShare::Locate();
  peers_ = cluster::PeerKeys(share_, localId_);
  if (!peers_.CanSign())
    log_.Write("This computer has no key pair (run 'qor init'): the texts it forwards are unsigned, and computers "
               "that check signatures set them aside");
  if (!share_.valid()) {
    log_.Write("FileLoc names no \"QORC Cluster Nodes\": texts for other computers are dropped");
    return;
  }
  if (cluster::ClusterShare::SafeName(localId_).empty()) {
    log_.Write("Local ID [" + localId_ + "] cannot name a node of the cluster");
    return;
  }
  heldQueue_ = host::ProgramDirOf(kApp) + "\\QORC.held";
  if (const auto held = host::Stat(heldQueue_); held && !held->isDir && held->size > 0) holding_ = true;
  if (!share_.Reachable()) {
    // A network share not mounted yet, or its server away: the console runs all the same, and
    // the node is marked online as soon as the share is back (MarkOnlineWhenReachable).
    nodeMarked_ = false;
    warnedUnreachable_ = true;
    log_.Write("Waiting: the cluster share " + share_.Root() + " is not reachable; node " + localId_ +
               " is marked online once it is back, and texts for other computers wait on this computer meanwhile");
  } else {
    if (!share_.EnsureComputerFolders(localId_)) log_.Write("Could not make the share folders of " + localId_);
    nodeMarked_ = share_.MarkNode(localId_, true, true, peers_.PublicKey());
    if (!nodeMarked_) log_.Write("Could not mark node " + localId_ + " online");
  }
  log_.Write("Console of " + localId_ + " started");
}

void Console::Stop() {
  if (share_.valid() && !cluster::ClusterShare::SafeName(localId_).empty() &&
      !share_.MarkNode(localId_, false, false, peers_.PublicKey()))
    log_.Write("Could not mark node " + localId_ + " offline");
  status::UnregisterApp(kApp);
  log_.Write("Console of " + localId_ + " stopped");
}

void Console::MarkOnlineWhenReachable() {
  if (nodeMarked_ || !share_.Reachable()) return;
  if (!share_.EnsureComputerFolders(localId_)) return;
  nodeMarked_ = share_.MarkNode(localId_, true, true, peers_.PublicKey());
  if (nodeMarked_) {
    warnedUnreachable_ = false;
    log_.Write("The cluster share " + share_.Root() + " is back: node " + localId_ + " marked online");
  }
}

void Console::WatchInputs(host::ChangeWatcher& wake) {
  wake_ = &wake;
  const std::string input = databank::Query(databank::kFileLoc, "QORC PO Input");
  if (!host::Trim(input).empty()) {
    watchedQueue_ = host::HostPath(cfp::ResolveInterfacePath(input));
    (void)wake.WatchFile(watchedQueue_);
  }
  if (share_.valid() && !localId_.empty()) {
    const std::string inbox = share_.InboxDir(localId_);
    if (!inbox.empty()) {
      watchedInbox_ = host::HostPath(inbox);
      (void)wake.WatchFolder(watchedInbox_);
    }
  }
}

int Console::Poll() {
  assert(thread_.IsCurrent() && "a console is used by the thread that made it");
  MarkOnlineWhenReachable();
  // Texts kept while the share was away go before any that came since.
  const int held = holding_ ? PollHeld() : 0;
  bool queue = true, inbox = true;
  if (wake_ && wake_->SeesEveryChange()) {
    // A text for this computer wakes only its queue's reader, a text from another computer only
    // the inbox's: the other one, looked at for nothing, would take the time of the next text.
    // Without a report (a pause slept out, a poll repeated at once) both are read.
    const bool queueChanged = wake_->TakeChange(watchedQueue_), inboxChanged = wake_->TakeChange(watchedInbox_);
    if (queueChanged || inboxChanged) {
      queue = queueChanged || queueCut_ || warnedStuck_;
      inbox = inboxChanged || MustLookAgain();
    }
  }
  return held + (queue ? PollQueue() : 0) + (inbox ? PollInbox() : 0);
}

int Console::PollHeld() {
  if (!share_.Reachable()) return 0;
  std::string path = heldQueue_;
  const std::vector<std::string> entries = cfp::PeekEntries(path, kQueueBatch);
  holding_ = false;
  for (const auto& entry : entries)
    if (!entry.empty()) HandleEntry(entry);
  Flush();
  // Removed once they went out (or were kept again, behind the rest, should the share have
  // gone meanwhile).
  if (!entries.empty() && cfp::TakeEntries(path, entries.size()).size() != entries.size())
    log_.Write("Could not remove the texts that went out from " + heldQueue_ + "; they may go out twice");
  // Set again by Hold when the share went away meanwhile.
  if (const auto left = host::Stat(heldQueue_); left && !left->isDir && left->size > 0) holding_ = true;
  if (!entries.empty() && !holding_) log_.Write("The cluster share " + share_.Root() + " is back: the texts kept meanwhile went out");
  return static_cast<int>(entries.size());
}

int Console::PollQueue() {
  looks_.clear();
  queueCut_ = false;
  std::string path = databank::Query(databank::kFileLoc, "QORC PO Input");
  if (host::Trim(path).empty()) {
    if (!warnedNoQueue_) log_.Write("FileLoc names no \"QORC PO Input\": nothing to read");
    warnedNoQueue_ = true;
    return 0;
  }
  const std::string resolved = cfp::ResolveInterfacePath(path);
  // Looked at once, without following a link: an idle poll costs little.
  const std::string hostQueue = host::HostPath(resolved);
  struct stat st {};
  const bool there = !hostQueue.empty() && ::lstat(hostQueue.c_str(), &st) == 0;
  if (!there || !S_ISREG(st.st_mode)) {
    // A FIFO would stall the read, a link would lead elsewhere.
    if (there && !warnedOddQueue_)
      log_.Write("The input queue " + resolved + " is not a regular file: nothing is read from it");
    warnedOddQueue_ = true;
    return 0;
  }
  warnedOddQueue_ = false;
  if (st.st_size == 0) return 0;
  // One rewrite of the queue per batch: a burst of texts (a directory listing sent in chunks)
  // would otherwise cost a rewrite of everything behind each one.
  // Read, handed on, and only then removed: a console killed in between hands them on again
  // when it starts again (twice at worst, never lost).
  const std::vector<std::string> entries = cfp::PeekEntries(path, kQueueBatch);
  if (entries.empty()) {
    // The entries stay where they are and are read again; say so once.
    if (!warnedStuck_) log_.Write("Could not take the entries of " + path + "; trying again");
    warnedStuck_ = true;
    return 0;
  }
  warnedStuck_ = false;
  // An entry without body lines reads as empty: there is nothing to deliver, only to remove.
  queueCut_ = entries.size() >= kQueueBatch;
  for (const auto& entry : entries)
    if (!entry.empty()) HandleEntry(entry);
  Flush();
  databank::FaultPoint("console-forwarded");
  if (cfp::TakeEntries(path, entries.size()).size() != entries.size()) {
    // Left in the queue, they are handed on again at the next poll.
    if (!warnedStuck_) log_.Write("Could not remove the entries handed on from " + path + "; trying again");
    warnedStuck_ = true;
  }
  return static_cast<int>(entries.size());
}

int Console::PollInbox() {
  looks_.clear();
  nodeKinds_.clear();
  if (!share_.valid() || localId_.empty()) return 0;
  const std::string dir = share_.InboxDir(localId_);
  if (dir.empty()) return 0;
  // Opened without following a link on the way, afresh at each poll (a folder moved, removed,
  // replaced or mounted again meanwhile is read where it is now); its items are then listed,
  // read and removed relative to it.
  // Other computers' texts show in a network client's listing only once it lists the folder
  // afresh (sshfs after 20 s, NFS up to a minute), and no watch reports them.
  host::RefreshListing(host::HostPath(dir), "qorc");
  heldInbox_ = host::PeerFolder::Open(dir, share_.Root());
  const host::PeerFolder& inbox = heldInbox_;
  if (inbox.status() == host::PeerFile::Status::Link || inbox.status() == host::PeerFile::Status::NotRegular) {
    // Someone replaced the folder with a link: what it leads to is not ours to read or move.
    if (!warnedLinkedInbox_) log_.Write("The inbox " + dir + " is a link, or lies behind one: nothing is taken from it");
    warnedLinkedInbox_ = true;
    return 0;
  }
  warnedLinkedInbox_ = false;
  if (!inbox.ok()) return 0;
  int taken = 0;
  // Texts for a program whose queue is full stay, and so do all later ones for it: each
  // program gets its texts in the order they came.
  std::set<std::string> waiting;
  for (const auto& name : inbox.Items()) {
    const std::string app = ProgramOfItem(name);
    if (!app.empty() && !host::EqualsNoCase(app, "User")) {
      const std::string key = host::Upper(app);
      if (waiting.count(key)) continue;
      // Only looked up: naming a queue here would let any peer make one.
      if (LookUp(app).full) {
        waiting.insert(key);
        continue;
      }
    }
    if (TakeInboxItem(inbox, dir, name)) ++taken;
    if (taken_.size() >= kInboxBatch) Flush();
  }
  Flush();
  heldInbox_ = host::PeerFolder::Missing();
  parked_ = std::move(waiting);
  return taken;
}

host::EntryKind Console::NodeKindOf(const std::string& from) {
  const auto [it, added] = nodeKinds_.try_emplace(host::Upper(from));
  if (added) it->second = share_.NodeKind(from);
  return it->second;
}

bool Console::TakeInboxItem(const host::PeerFolder& inbox, const std::string& dir, const std::string& name) {
  // Any computer can put anything here: only a regular file of a sane size is read, and
  // anything else is moved out of the way so that the texts behind it still arrive.
  host::PeerFile file = inbox.OpenItem(name);
  if (file.status() == host::PeerFile::Status::Missing) return false;
  const auto text = file.ok() ? file.ReadAll(host::kMaxPeerItemBytes) : std::nullopt;
  if (!text) {
    const std::string path = dir + "\\" + name;
    const bool moved = host::SetAside(path);
    log_.Write((moved ? "Set aside inbox item " : "Could not set aside inbox item ") + path + ": it " + file.Problem());
    return moved;
  }
  std::string_view body(*text);
  const size_t eol = body.find("\r\n");
  const bool single = StartsWithNoCase(body, kForwardedBy) && eol != std::string_view::npos;
  const bool batch = !single && StartsWithNoCase(body, kBatchFrom) && eol != std::string_view::npos;
  if (!single && !batch) {
    Drop("not a forwarded console text", std::string(body));
    taken_.push_back(name);
    return true;
  }
  const size_t fromAt = single ? kForwardedBy.size() : kBatchFrom.size();
  const std::string from(host::Trim(body.substr(fromAt, eol - fromAt)));
  const host::EntryKind node = NodeKindOf(from);
  if (node != host::EntryKind::File && node != host::EntryKind::Missing) {
    // Its node is not a file just now (being replaced, or tampered with): whether it belongs
    // to the cluster is unknown, so its texts wait for a later poll rather than being lost.
    if (unknownNodes_.insert(host::Upper(from)).second)
      log_.Write("Node of [" + host::LogPrefix(from) + "] is not a file: its texts wait");
    return false;
  }
  unknownNodes_.erase(host::Upper(from));
  std::string_view rest = body.substr(eol + 2);
  if (node == host::EntryKind::File) {
    // Believed only when the computer it names signed it for this one: anyone can write here.
    std::optional<keys::Signature> signature;
    if (const size_t end = rest.find("\r\n"); end != std::string_view::npos) {
      signature = keys::ParseSignatureLine(rest.substr(0, end));
      if (signature) rest.remove_prefix(end + 2);
    }
    std::string pinned;
    const std::string problem = peers_.Problem(cluster::kConsoleItem, signature,
                                               std::string(body.substr(0, eol + 2)).append(rest), from, localId_, &pinned);
    if (!pinned.empty())
      log_.Write("Pinned the key of [" + host::LogPrefix(from, 64) + "] on first sight: " + pinned);
    if (!problem.empty()) {
      const std::string path = dir + "\\" + name;
      const bool moved = host::SetAside(path);
      log_.Write((moved ? "Set aside inbox item " : "Could not set aside inbox item ") + path + " from [" +
                 host::LogPrefix(from, 64) + "]: " + problem);
      return moved;
    }
  }
  // The item is removed only once its texts are written (or dropped), by Flush: a console
  // killed in between delivers them again on its next start, which may deliver a text twice
  // but never loses one.
  taken_.push_back(name);
  body = rest;
  if (node != host::EntryKind::File) {
    Drop("forwarded by [" + from + "], which is not in the cluster", std::string(body));
    return true;
  }
  if (single) {
    HandleInboxText(body, from);
    return true;
  }
  std::vector<std::string_view> texts;
  for (std::string_view rest = body; !rest.empty();) {
    const size_t end = rest.find("\r\n");
    std::size_t length = 0;
    const std::string_view digits = rest.substr(0, end);
    bool ok = end != std::string_view::npos && !digits.empty() && digits.size() <= 9;
    for (char c : digits) ok = ok && c >= '0' && c <= '9';
    if (ok) length = std::stoul(std::string(digits));
    ok = ok && rest.size() - end - 2 >= length + 2 && rest.substr(end + 2 + length, 2) == "\r\n";
    if (!ok) {
      Drop("a text of a batch from [" + from + "] is cut or malformed", std::string(rest));
      texts.clear();
      break;
    }
    texts.push_back(rest.substr(end + 2, length));
    rest.remove_prefix(end + 2 + length + 2);
  }
  for (std::string_view sourced : texts) HandleInboxText(sourced, from);
  return true;
}

void Console::HandleInboxText(std::string_view sourced, const std::string& from) {
  // SplitSource drops the one line end that reading a queue entry adds; an inbox text is read
  // whole and lacks it, so add it back: a text that ends with its own CR LF (the last record
  // of a file list) keeps it, as a text delivered on this computer does.
  const cfp::SourcedText parts = cfp::SplitSource(std::string(sourced) + "\r\n", localId_);
  // Each console stamps its own computer as the sender, so a text naming any other sender than
  // the computer that forwarded it was forged on the way.
  if (!host::EqualsNoCase(host::Trim(parts.Source), from)) {
    Drop("sender [" + OneLine(parts.Source) + "] is not the forwarding computer [" + from + "]", parts.Text);
    return;
  }
  // Another computer may reach only the programs this computer has; it must not make new ones.
  if (!host::EqualsNoCase(from, localId_)) {
    const std::string app = ProgramOf(parts.Text);
    if (!app.empty() && !host::EqualsNoCase(app, "User") && !IsKnownProgram(app)) {
      Drop("program [" + app + "] is unknown on this computer", parts.Text);
      return;
    }
  }
  DeliverHere(parts.Source, parts.Text, true);
}

void Console::HandleEntry(const std::string& entry) {
  cfp::SourcedText parts = cfp::SplitSource(entry, localId_);
  if (!StartsWithNoCase(entry, "SET SOURCE")) {
    // Without a source line the body keeps the line end that reading the queue added.
    if (parts.Text.size() >= 2 && parts.Text.compare(parts.Text.size() - 2, 2, "\r\n") == 0)
      parts.Text.resize(parts.Text.size() - 2);
  }
  // Everything in this queue was written on this computer, so this computer is the sender: an
  // unspecified one becomes it, and a claim to be another computer is refused rather than
  // carried on to a peer, which would believe it.
  const std::string_view claimed = host::Trim(parts.Source);
  if (claimed.empty() || claimed == messaging::kUnspecifiedComputer) {
    parts.Source = localId_;
  } else if (!host::EqualsNoCase(claimed, localId_)) {
    Drop("claimed sender [" + OneLine(parts.Source) + "] is not this computer [" + localId_ + "]", parts.Text);
    return;
  }
  Route(parts.Source, parts.Text);
}

void Console::Route(const std::string& source, const std::string& command) {
  std::string_view c = StripLeadingBlanks(command);
  if (StartsWithNoCase(c, "DO ")) {
    DeliverHere(source, std::string(c.substr(3)));
    return;
  }
  if (StartsWithNoCase(c, "SENDTO [")) {
    c.remove_prefix(8);
    const size_t close = c.find(']');
    const size_t eol = c.find_first_of("\r\n");
    if (close == std::string_view::npos || (eol != std::string_view::npos && eol < close)) {
      Drop("SENDTO without a closing bracket", command);
      return;
    }
    const std::string computer(host::Trim(c.substr(0, close)));
    const std::string text(StripLeadingBlanks(c.substr(close + 1)));
    // An empty target, like "0.0.0.0", means this computer.
    if (computer.empty() || messaging::IsThisComputer(computer) ||
        (!localId_.empty() && host::EqualsNoCase(computer, localId_)))
      DeliverHere(source, text);
    else
      Forward(computer, source, text);
    return;
  }
  Drop("unknown command", command);
}

void Console::DeliverHere(const std::string& source, const std::string& text, bool fromInbox) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos) {
    Drop("no program named before a colon", text);
    return;
  }
  const std::string app(host::Trim(std::string_view(text).substr(0, colon)));
  const std::string rest = text.substr(colon + 1);
  // The name becomes a FileLoc key and a folder name: it must not reach outside either.
  if (cluster::ClusterShare::SafeName(app) != app) {
    Drop("program name [" + OneLine(app) + "] is not usable", text);
    return;
  }
  if (host::EqualsNoCase(app, "User")) {
    std::string shown = "User:";
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '\r' && i + 1 < rest.size() && rest[i + 1] == '\n') continue;
      shown += rest[i] == '\r' ? '\n' : rest[i];
    }
    userOut_ << shown << std::endl;
    return;
  }
  const QueueLook& look = LookUp(app);
  std::string path = look.named.empty() ? QueueOf(app) : look.named;
  // The text is appended to whatever stands there: never through a link, never into a FIFO.
  const host::EntryKind queue = look.named.empty() ? host::KindOf(cfp::ResolveInterfacePath(path)) : look.kind;
  if (queue != host::EntryKind::File && queue != host::EntryKind::Missing) {
    Drop("the queue " + path + " of [" + app + "] is not a regular file", text);
    return;
  }
  const std::string body = "SET SOURCE = " + source + "\r\n" + rest;
  // Refused here, for this text alone, rather than when its batch is written.
  if (const std::string problem = cfp::EntryTextProblem(body); !problem.empty()) {
    Drop("cannot write into " + path + ": " + problem, text);
    return;
  }
  Batch& batch = BatchFor({}, app, fromInbox);
  batch.queue = path;
  batch.texts.push_back({source, text, rest});
}

Console::Batch& Console::BatchFor(const std::string& computer, const std::string& app, bool fromInbox) {
  const std::string c = host::Upper(computer);
  for (auto& b : batches_)
    if (b.computer == c && b.fromInbox == fromInbox && host::EqualsNoCase(b.app, app)) return b;
  batches_.push_back({c, app, {}, fromInbox, {}});
  return batches_.back();
}

void Console::Flush() {
  std::vector<Batch> batches = std::move(batches_);
  batches_.clear();
  for (auto& batch : batches) {
    if (!batch.computer.empty()) {
      FlushForward(batch);
      continue;
    }
    // Behind texts that already wait for the program, or into the inbox while its queue is full.
    if (!batch.fromInbox && (parked_.count(host::Upper(batch.app)) || QueueIsFull(batch.queue)) && Park(batch))
      continue;
    std::vector<std::string> entries;
    for (const auto& t : batch.texts) entries.push_back("SET SOURCE = " + t.source + "\r\n" + t.rest);
    if (const host::Result r = cfp::WriteEntries(batch.queue, entries); !r)
      for (const auto& t : batch.texts) Drop("cannot write into " + batch.queue + ": " + r.reason(), t.text);
  }
  looks_.clear();  // what the texts written changed, and what others change meanwhile
  if (taken_.empty()) return;
  databank::FaultPoint("console-delivered");
  for (const auto& name : taken_)
    if (!heldInbox_.Remove(name))
      log_.Write("Could not remove inbox item " + share_.InboxDir(localId_) + "\\" + name + " after delivering it");
  taken_.clear();
}

// Parks what it can and leaves in the batch the texts that still need writing to the queue.
bool Console::Park(Batch& batch) {
  if (!share_.valid() || cluster::ClusterShare::SafeName(localId_).empty()) return false;
  const std::string dir = share_.InboxDir(localId_);
  if (dir.empty()) return false;
  const host::PeerFolder inbox = host::PeerFolder::Open(dir, share_.Root());
  if (!inbox.ok()) return false;
  // This console reads its own items, so they carry as many texts as fit.
  const std::size_t parked = WriteInboxItems(inbox, batch.texts, true, nullptr, localId_);
  if (parked == 0) return false;
  parked_.insert(host::Upper(batch.app));
  batch.texts.erase(batch.texts.begin(), batch.texts.begin() + static_cast<std::ptrdiff_t>(parked));
  return batch.texts.empty();
}

void Console::Forward(const std::string& computer, const std::string& source, const std::string& text) {
  if (!share_.valid()) {
    Drop("no cluster share for [" + OneLine(computer) + "]", text);
    return;
  }
  // Behind texts that wait for the share, or waiting for it themselves: whether the computer
  // belongs to the cluster is known once it is back.
  if (holding_ || !share_.Reachable()) {
    Hold(computer, {Text{source, text, {}}}, 0);
    return;
  }
  if (!share_.IsMember(computer)) {
    Drop("computer [" + OneLine(computer) + "] is not in the cluster", text);
    return;
  }
  BatchFor(computer, ProgramOf(text), false).texts.push_back({source, text, {}});
}

void Console::Hold(const std::string& computer, const std::vector<Text>& texts, std::size_t from) {
  if (from >= texts.size()) return;
  const bool away = !share_.Reachable();
  std::vector<std::string> entries;
  for (std::size_t i = from; i < texts.size(); ++i)
    entries.push_back("SET SOURCE = " + texts[i].source + "\r\nSENDTO [" + computer + "] " + texts[i].text);
  std::string path = heldQueue_;
  if (const host::Result r = cfp::WriteEntries(path, entries); !r) {
    for (std::size_t i = from; i < texts.size(); ++i)
      Drop("cannot keep it for [" + computer + "] in " + heldQueue_ + ": " + r.reason(), texts[i].text);
    return;
  }
  holding_ = true;
  if (away && !warnedUnreachable_)
    log_.Write("Waiting: the cluster share " + share_.Root() + " is not reachable; texts for other computers wait in " +
               heldQueue_ + " until it is back");
  warnedUnreachable_ = warnedUnreachable_ || away;
}

void Console::FlushForward(Batch& batch) {
  const std::string& computer = batch.computer;
  auto dropAll = [&](const std::string& why, std::size_t from) {
    for (std::size_t i = from; i < batch.texts.size(); ++i) Drop(why, batch.texts[i].text);
  };
  const std::string dir = share_.InboxDir(computer);
  host::PeerFolder inbox = host::PeerFolder::Open(dir, share_.Root());
  // Never made in the empty folder that an unmounted share leaves.
  if (inbox.status() == host::PeerFile::Status::Missing && share_.Reachable() && host::MakeDirectories(dir))
    inbox = host::PeerFolder::Open(dir, share_.Root());
  if (inbox.status() == host::PeerFile::Status::Link || inbox.status() == host::PeerFile::Status::NotRegular) {
    dropAll("the inbox of [" + computer + "] is a link, or lies behind one", 0);
    return;
  }
  if (!inbox.ok()) {
    if (!share_.Reachable()) Hold(computer, batch.texts, 0);
    else dropAll("cannot make the inbox of [" + computer + "]", 0);
    return;
  }
  const bool batches = batch.texts.size() > 1 && share_.ReadsBatches(computer);
  // Written in this computer's own inbox and moved over, so that the other console wakes
  // once, when an item is there to read.
  const host::PeerFolder staging = host::PeerFolder::Open(share_.InboxDir(localId_), share_.Root());
  const std::string signFor = peers_.ChecksSignatures(computer) ? computer : std::string{};
  const std::size_t written = WriteInboxItems(inbox, batch.texts, batches, staging.ok() ? &staging : nullptr, signFor);
  if (written < batch.texts.size() && !share_.Reachable()) Hold(computer, batch.texts, written);
  else dropAll("cannot write into the inbox of [" + computer + "]", written);
}

std::size_t Console::WriteInboxItems(const host::PeerFolder& inbox, const std::vector<Text>& texts, bool batches,
                                     const host::PeerFolder* staging, const std::string& signFor) const {
  std::size_t written = 0;
  while (written < texts.size()) {
    const Text& first = texts[written];
    std::string item;
    std::size_t count = 1;
    if (!batches || written + 1 == texts.size()) {
      item = std::string(kForwardedBy) + localId_ + "\r\n" + "SET SOURCE = " + first.source + "\r\n" + first.text;
    } else {
      item = std::string(kBatchFrom) + localId_ + "\r\n";
      count = 0;
      for (std::size_t i = written; i < texts.size(); ++i, ++count) {
        const std::string sourced = "SET SOURCE = " + texts[i].source + "\r\n" + texts[i].text;
        if (count > 0 && item.size() + sourced.size() > kBatchItemBytes) break;
        item += std::to_string(sourced.size()) + "\r\n" + sourced + "\r\n";
      }
    }
    if (!signFor.empty()) {
      const std::string line = peers_.SignatureLine(cluster::kConsoleItem, signFor, item);
      if (!line.empty()) item.insert(item.find("\r\n") + 2, line + "\r\n");
    }
    // Written whole, then moved into place; the name carries the program the texts are for.
    if (!inbox.Put(ItemName(ProgramOf(first.text)), item, staging)) break;
    written += count;
  }
  return written;
}

void Console::Drop(const std::string& why, const std::string& what) {
  // What a peer wrote may be of any size: the log keeps only its start.
  log_.Write("Dropped (" + why + "): [" + host::LogPrefix(what) + "]");
}

}  // namespace qor::console
