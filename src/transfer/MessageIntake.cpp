#include "transfer/MessageIntake.h"

#include "databank/Databank.h"
#include "databank/FaultHook.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "host/PeerFile.h"
#include "host/Prefix.h"
#include "transfer/FileJobs.h"
#include "transfer/LocalJobs.h"
#include "transfer/Placement.h"

#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qor::transfer {
namespace {

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Message numbers in numeric order: shorter digit strings first, then by text.
bool NumericLess(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string ErrnoText(int e) { return e ? std::strerror(e) : "unknown error"; }

// Reads a message file under the same shared lock the interface-file writers respect, so a
// writer that opened the file just before it was moved aside finishes its entry first. Any
// program can drop a file here: only a regular file of a sane size is read.
std::optional<std::string> ReadLocked(const std::string& winPath, std::string& problem) {
  host::PeerFile file = host::PeerFile::Open(winPath);
  if (file.ok()) {
    ::flock(file.fd(), LOCK_SH);
    if (auto text = file.ReadAll(host::kMaxPeerItemBytes)) return text;
  }
  problem = file.Problem();
  return std::nullopt;
}

std::string TakenPrefix(const std::string& name) { return "." + name + ".oska."; }

// The job id of the requests of a message file that named none: the same for the same taken
// file after a restart (its inode, time stamp and size stay as they were), so that a request
// carried out again finds its record and its checkpoint.
std::string MessageFileTag(const std::string& localId, const std::string& takenWin) {
  struct stat st{};
  const std::string host = host::HostPath(takenWin);
  if (host.empty() || ::stat(host.c_str(), &st) != 0) return {};
  const std::int64_t key[4] = {static_cast<std::int64_t>(st.st_dev), static_cast<std::int64_t>(st.st_ino),
                               static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                               static_cast<std::int64_t>(st.st_size)};
  return JobIdPrefix(localId) + "-m" + Hex(XXH3_64bits(key, sizeof key));
}

// What a record starts with for a request this computer's service takes.
JobRecord NewRecord(const std::string& id, const std::string& asker, const TransferRequest& r) {
  JobRecord rec;
  rec.id = id;
  rec.asker = asker;
  rec.action = r.action == TransferRequest::Action::Delete ? "Delete" : "Copy";
  rec.fromPath = r.action == TransferRequest::Action::Delete ? std::string{} : r.fromPath;
  rec.toPath = r.toPath;
  rec.ifExists = KnownIfExists(r.ifExists) ? r.ifExists : std::string{};
  rec.startedMs = host::EpochMilliseconds();
  return rec;
}

}  // namespace

std::string MessageIntake::Dir() { return std::string(host::Trim(databank::Query(databank::kFileLoc, "OSKA_COMM"))); }

void MessageIntake::ResumeTaken() {
  // A service that stopped in the middle left the files it had taken under hidden names.
  const std::string dir = Dir();
  auto list = host::List(dir);
  if (!list) return;
  std::vector<std::string> names;
  for (const auto& e : *list) {
    const size_t tag = e.name.find(".oska.");
    if (e.isDir || e.name.size() < 2 || e.name[0] != '.' || tag == std::string::npos) continue;
    if (e.name.rfind(".set-aside.", 0) == 0) continue;
    // Still being worked on by another service of this computer: not ours to resume.
    const long pid = std::strtol(e.name.c_str() + tag + 6, nullptr, 10);
    if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) == 0) continue;
    names.push_back(e.name);
  }
  std::sort(names.begin(), names.end());
  for (const auto& n : names) {
    const std::string taken = dir + "\\" + n;
    std::string problem;
    auto text = ReadLocked(taken, problem);
    if (!text) {
      context_.SetAside(taken, problem);
      continue;
    }
    context_.log.Write("Resuming message file taken before: " + n);
    CarryAll(taken, *text);
  }
}

std::set<std::string> MessageIntake::WaitingJobIds() const {
  const std::string dir = Dir();
  std::set<std::string> ids;
  if (auto list = host::List(dir))
    for (const auto& e : *list) {
      if (e.isDir || !AllDigits(e.name)) continue;
      // Any program may have put it there: a FIFO or a link is passed over, and taken aside
      // when the requests are polled.
      host::PeerFile file = host::PeerFile::Open(dir + "\\" + e.name);
      if (const auto text = file.ok() ? file.ReadAll(host::kMaxPeerItemBytes) : std::nullopt)
        for (const auto& r : TransferRequest::ParseMessageFile(*text))
          if (!r.jobId.empty()) ids.insert(r.jobId);
    }
  return ids;
}

int MessageIntake::Poll() {
  const std::string dir = Dir();
  if (dir.empty()) return 0;
  const cluster::ClusterShare& share = context_.share;
  // Requests wait in the messaging directory, on this computer, while the share their jobs go
  // through is away, and are carried out in order once it is back.
  if (share.valid() && !share.Reachable()) {
    if (!warnedUnreachable_)
      context_.log.Write("Waiting: the cluster share " + share.Root() + " is not reachable; requests wait in " + dir +
                         " until it is back");
    warnedUnreachable_ = true;
    return 0;
  }
  if (warnedUnreachable_) context_.log.Write("The cluster share " + share.Root() + " is back");
  warnedUnreachable_ = false;
  auto list = host::List(dir);
  if (!list) return 0;
  std::vector<std::string> names;
  for (const auto& e : *list)
    if (!e.isDir && AllDigits(e.name)) names.push_back(e.name);
  std::sort(names.begin(), names.end(), NumericLess);
  int taken = 0;
  const std::string tag = std::to_string(::getpid());
  for (const auto& n : names) {
    if (TakeMessageFile(dir, n, dir + "\\" + TakenPrefix(n) + tag)) ++taken;
  }
  return taken;
}

bool MessageIntake::TakeMessageFile(const std::string& dir, const std::string& name, const std::string& taken) {
  const std::string path = dir + "\\" + name;
  // Move the file aside before reading it: its number is free again at once, and a sender that
  // appends right now creates a fresh file under the number instead of losing its entry.
  if (!host::Rename(path, taken)) {
    const int e = errno;
    if (host::Exists(path) && stuck_.insert(name).second)
      JobTracker(context_.log).Fail("message file " + path,
                                    "cannot be taken out of the messaging directory: " + ErrnoText(e));
    return false;
  }
  stuck_.erase(name);
  std::string problem;
  auto text = ReadLocked(taken, problem);
  if (!text) {
    context_.SetAside(taken, problem);
    return true;
  }
  // The file goes only once its requests are carried out: a service killed before that finds
  // it under its hidden name when it starts again and carries them out then (a request may
  // be carried out twice, none is lost).
  databank::FaultPoint("transfer-taken");
  CarryAll(taken, *text);
  return true;
}

void MessageIntake::CarryAll(const std::string& taken, const std::string& text) {
  const auto requests = TransferRequest::ParseMessageFile(text);
  if (requests.empty()) context_.log.Write("Message file " + std::string(host::FileNamePart(taken)) + " held no request");
  const std::string tag = MessageFileTag(context_.localId, taken);
  for (size_t i = 0; i < requests.size(); ++i)
    Carry(requests[i], tag.empty() ? std::string{} : tag + "-" + std::to_string(i));
  if (!host::Remove(taken)) context_.log.Write("Could not remove " + taken);
}

void MessageIntake::Carry(const TransferRequest& r, const std::string& fallbackId) {
  std::string id = fallbackId;
  if (!r.jobId.empty()) {
    if (IsJobId(r.jobId)) id = r.jobId;
    else context_.log.Write("Job id [" + r.jobId + "] is no plain name: the job gets another");
  }
  if (id.empty()) id = NewJobId(context_.localId);
  switch (r.action) {
    case TransferRequest::Action::Copy:
      if (r.hasFromName) Download(r, id);
      else Upload(r, id);
      return;
    case TransferRequest::Action::Delete:
      Delete(r, id);
      return;
    case TransferRequest::Action::MakeFolder:
    case TransferRequest::Action::Rename:
    case TransferRequest::Action::Move:
      FileOperation(r, id);
      return;
    case TransferRequest::Action::None:
      JobTracker(context_.log).Fail(r.Describe(), "not a file-transfer request");
      return;
  }
}

void MessageIntake::Upload(const TransferRequest& r, const std::string& id) {
  const std::string what = "upload " + r.Describe();
  const bool here = !r.hasToName || context_.IsHere(r.toName);
  JobRecord rec = NewRecord(id, context_.localId, r);
  rec.fromComputer = context_.localId;
  rec.toComputer = here ? context_.localId : std::string(host::Trim(r.toName));
  JobTracker track(context_.log, context_.records, rec);
  if (!track.TakeOver(what)) return;
  if (!KnownIfExists(r.ifExists)) return track.Fail(what, "IfExists must be Replace, KeepBoth or Skip, not " + r.ifExists);
  if (r.fromPath.empty() || r.toPath.empty()) return track.Fail(what, "FromPath or ToPath missing");
  if (context_.records.CancelRequested(id)) return track.Cancel(what);
  // A record that is there already may be the other computer's by now: it is not set back.
  if (!track.existed) track.Write();
  // A request without a name line is for this computer.
  if (here) {
    CopyHere(context_, track, r.fromPath, r.toPath, what);
    return;
  }
  SpoolJob job = NewSpoolJob("Deliver", context_.localId, r.fromPath, r.toPath);
  job.jobId = id;
  job.ifExists = r.ifExists;
  sender_.SendData(r.toName, job, what, track);
}

void MessageIntake::Download(const TransferRequest& r, const std::string& id) {
  const std::string what = "download " + r.Describe();
  const bool here = context_.IsHere(r.fromName);
  JobRecord rec = NewRecord(id, context_.localId, r);
  rec.fromComputer = here ? context_.localId : std::string(host::Trim(r.fromName));
  rec.toComputer = context_.localId;
  JobTracker track(context_.log, context_.records, rec);
  if (!track.TakeOver(what, !here)) return;
  if (!KnownIfExists(r.ifExists)) return track.Fail(what, "IfExists must be Replace, KeepBoth or Skip, not " + r.ifExists);
  if (r.fromPath.empty() || r.toPath.empty()) return track.Fail(what, "FromPath or ToPath missing");
  if (context_.records.CancelRequested(id)) return track.Cancel(what);
  // A record that is there already may be the other computer's by now: it is not set back.
  if (!track.existed) track.Write();
  if (here) {
    CopyHere(context_, track, r.fromPath, r.toPath, what);
    return;
  }
  // The target is here: what can be known before the other computer sends anything is said now.
  bool skipped = false;
  if (const std::string why = TargetProblem(r.toPath, r.ifExists, &skipped); !why.empty())
    return skipped ? track.Skip(what, why) : track.Fail(what, why);
  SpoolJob job = NewSpoolJob("Fetch", context_.localId, r.fromPath, r.toPath);
  job.jobId = id;
  job.ifExists = r.ifExists;
  // The other computer's service keeps the record from here on.
  if (sender_.SendJob(r.fromName, job, id, what, track)) track.Release();
}

void MessageIntake::Delete(const TransferRequest& r, const std::string& id) {
  const std::string what = "delete " + r.Describe();
  const bool here = !r.hasToName || context_.IsHere(r.toName);
  JobRecord rec = NewRecord(id, context_.localId, r);
  rec.toComputer = here ? context_.localId : std::string(host::Trim(r.toName));
  JobTracker track(context_.log, context_.records, rec);
  if (!track.TakeOver(what, !here)) return;
  if (r.toPath.empty()) return track.Fail(what, "ToPath missing");
  if (context_.records.CancelRequested(id)) return track.Cancel(what);
  // A record that is there already may be the other computer's by now: it is not set back.
  if (!track.existed) track.Write();
  if (here) {
    DeleteHere(track, r.toPath, what);
    return;
  }
  SpoolJob job = NewSpoolJob("Delete", context_.localId, "", r.toPath);
  job.jobId = id;
  if (sender_.SendJob(r.toName, job, id, what, track)) track.Release();
}

void MessageIntake::FileOperation(const TransferRequest& r, const std::string& id) {
  using Action = TransferRequest::Action;
  const std::string action = r.action == Action::MakeFolder ? "MakeFolder" : r.action == Action::Rename ? "Rename" : "Move";
  const std::string what = action + " " + r.Describe();
  const bool move = r.action == Action::Move;
  // A move names the computer it comes from (FromName) or the one it goes to (ToName), as a
  // copy does; a new folder and a rename the computer they happen on (ToName).
  const bool fetch = move && r.hasFromName;
  const std::string other(host::Trim(fetch ? r.fromName : r.toName));
  const bool here = fetch ? context_.IsHere(r.fromName) : (!r.hasToName || context_.IsHere(r.toName));
  // A move never replaces unasked: what is at its target stays, and the move is skipped.
  const std::string ifExists = move && r.ifExists.empty() ? "Skip" : r.ifExists;
  JobRecord rec = NewRecord(id, context_.localId, r);
  rec.action = action;
  rec.ifExists = KnownIfExists(ifExists) ? ifExists : std::string{};
  if (r.action == Action::MakeFolder) rec.fromPath.clear();
  const std::string there = here ? context_.localId : other;
  rec.toComputer = fetch ? context_.localId : there;
  rec.fromComputer = r.action == Action::MakeFolder ? std::string{} : move && !fetch ? context_.localId : there;
  JobTracker track(context_.log, context_.records, rec);
  // The other computer's service holds the job once it started there; a move from here stays
  // this one's until its data is sent, as an upload does.
  if (!track.TakeOver(what, !here && !(move && !fetch))) return;
  if (!KnownIfExists(r.ifExists)) return track.Fail(what, "IfExists must be Replace, KeepBoth or Skip, not " + r.ifExists);
  if (r.toPath.empty() || (r.action != Action::MakeFolder && r.fromPath.empty()))
    return track.Fail(what, "FromPath or ToPath missing");
  if (context_.records.CancelRequested(id)) return track.Cancel(what);
  // A record that is there already may be the other computer's by now: it is not set back.
  if (!track.existed) track.Write();
  if (here) {
    OperationHere(context_, track, action, r.fromPath, r.toPath, ifExists, what);
    return;
  }
  if (move && !fetch) {
    SpoolJob deliver = NewSpoolJob("Deliver", context_.localId, r.fromPath, r.toPath);
    deliver.jobId = id;
    deliver.ifExists = ifExists;
    SendMove(context_, sender_, other, deliver, what, track);
    return;
  }
  if (fetch) {
    // The target is here: what can be known before the other computer sends anything is said now.
    bool skipped = false;
    if (const std::string why = TargetProblem(r.toPath, ifExists, &skipped); !why.empty())
      return skipped ? track.Skip(what, why) : track.Fail(what, why);
  }
  SpoolJob job = NewSpoolJob(action, context_.localId, r.fromPath, r.toPath);
  job.jobId = id;
  job.ifExists = ifExists;
  // The other computer's service keeps the record from here on.
  if (sender_.SendJob(other, job, id, what, track)) track.Release();
}

}  // namespace qor::transfer
