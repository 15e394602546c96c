#include "transfer/TransferService.h"

#include "databank/Databank.h"
#include "databank/FaultHook.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "host/FileSystem.h"
#include "host/PeerFile.h"
#include "host/Prefix.h"
#include "messaging/Messaging.h"
#include "status/Status.h"
#include "transfer/BlockCopy.h"

#include <xxhash.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <thread>
#include <charconv>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qor::transfer {
namespace {

constexpr const char* kApp = "OSKA";
// A spool temporary untouched for this long belongs to nobody any more.
constexpr std::int64_t kStaleSeconds = 10 * 60;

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

SpoolJob Job(std::string action, std::string from, std::string fromPath, std::string toPath) {
  SpoolJob j;
  j.action = std::move(action);
  j.from = std::move(from);
  j.fromPath = std::move(fromPath);
  j.toPath = std::move(toPath);
  return j;
}

// The record of a job is rewritten at most this often while its bytes move.
constexpr std::int64_t kRecordMs = 250;
// Finished records are kept this long for whoever follows them, and the store is cleaned this
// often.
constexpr std::int64_t kKeepRecordsMs = 3LL * 24 * 3600 * 1000;
constexpr double kCleanEverySeconds = 600;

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

bool KnownIfExists(const std::string& v) { return v.empty() || v == "Replace" || v == "KeepBoth" || v == "Skip"; }

// "name (n).ext" beside path (a Windows path): the free names KeepBoth tries.
std::string NumberedName(const std::string& path, int n) {
  const size_t slash = path.find_last_of('\\');
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot <= nameAt) dot = path.size();
  return path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
}

std::string BytesOf(std::int64_t n) { return std::to_string(n) + " bytes"; }

// Why a file of this computer cannot be the source of a copy; empty when it can (as far as a
// look without opening it tells).
std::string SourceProblem(const std::string& from, const std::optional<host::FileInfo>& src) {
  if (!src) return "source file missing: " + from;
  if (src->isDir) return "source is a folder: " + from;
  if (src->special()) return std::string("source is ") + host::KindPhrase(src->kind) + ", not a file: " + from;
  return {};
}

// The source of a copy, opened without waiting on a named pipe that took its place meanwhile.
std::optional<host::PeerFile> OpenSource(const std::string& from, std::string& problem) {
  host::PeerFile f = host::PeerFile::OpenFollowingLinks(from);
  if (f.ok()) return f;
  const int e = errno;
  problem = f.status() == host::PeerFile::Status::Unreadable ? "cannot read the source: " + PlainError(e)
                                                              : "the source " + f.Problem() + ": " + from;
  return std::nullopt;
}

// Beside data arriving in the spool ("." + job name + this): what the receiving check found.
constexpr const char* kCheckedSuffix = ".checked";
// A poll checks at most this many blocks of data on its way, so that other jobs do not wait.
constexpr std::int64_t kArrivingBlocksPerPoll = 16;

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::optional<Checkpoint> ReadCheckpoint(const std::string& win, const std::string& root) {
  host::PeerFile f = host::PeerFile::Open(win, root);
  if (!f.ok()) return std::nullopt;
  const auto text = f.ReadAll(host::kMaxPeerItemBytes);
  return text ? Checkpoint::Parse(*text) : std::nullopt;
}

std::uint64_t RunOf(const std::string& hex) {
  std::uint64_t v = 0;
  if (hex.size() == 16) std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
  return v;
}

}  // namespace

// The record of the job being carried out: written at each change of state, and while bytes
// move at most every kRecordMs. Its first end counts; a record that cannot be written costs the
// followers their view, not the job (logged once).
class TransferService::Track {
 public:
  Track(TransferService& service, JobRecord r) : service_(service), r_(std::move(r)) {
    previous_ = service_.track_;
    service_.track_ = this;
  }
  ~Track() { service_.track_ = previous_; }
  Track(const Track&) = delete;
  Track& operator=(const Track&) = delete;

  JobRecord& record() { return r_; }
  void Set(JobRecord::State s) {
    if (r_.Finished()) return;
    r_.state = s;
    Write();
  }
  void Bytes(std::int64_t done, bool now = false) {
    if (r_.Finished()) return;
    r_.bytesDone = done;
    if (now || host::EpochMilliseconds() - r_.updatedMs >= kRecordMs) Write();
  }
  void End(JobRecord::State s, const std::string& reason, const std::string& finalPath = {}) {
    if (r_.Finished()) return;
    r_.state = s;
    r_.reason = reason;
    if (!finalPath.empty()) r_.finalPath = finalPath;
    r_.endedMs = host::EpochMilliseconds();
    if (s == JobRecord::State::Arrived && r_.bytesTotal >= 0) r_.bytesDone = r_.bytesTotal;
    Write();
  }
  // Hands the record over to the other computer's service: this one writes it no more.
  void Release() { released_ = true; }
  // Takes the end the other computer's service wrote as this job's, and writes no more.
  void Adopt(JobRecord ended) {
    r_ = std::move(ended);
    released_ = true;
  }
  // Whether the job had a record before (a job carried out again after a restart).
  bool existed = false;
  void Write() {
    if (released_ || !service_.records_.valid()) return;
    r_.updatedMs = host::EpochMilliseconds();
    if (auto result = service_.records_.Write(r_); !result && !warned_) {
      warned_ = true;
      service_.log_.Write("Could not keep the record of job " + r_.id + ": " + result.reason());
    }
  }

 private:
  TransferService& service_;
  JobRecord r_;
  Track* previous_ = nullptr;
  bool released_ = false;
  bool warned_ = false;
};

TransferService::TransferService(const cfp::CompanionLog& log)
    : log_(log), share_(cluster::ClusterShare::Locate()), records_(share_) {
  if (const char* v = std::getenv("QOR_TRANSFER_VERIFY")) verify_ = std::string(v) != "0";
  if (const char* v = std::getenv("QOR_TEST_TRANSFER_PACE_MS")) paceMs_ = std::max(0, std::atoi(v));
}

void TransferService::Start() {
  status::RegisterApp(kApp);
  localId_ = std::string(host::Trim(status::LocalId()));
  share_ = cluster::ClusterShare::Locate();
  records_ = JobRecords(share_);
  if (!share_.valid()) log_.Write("FileLoc names no \"QORC Cluster Nodes\": only requests for this computer are carried out");
  else if (!share_.EnsureComputerFolders(localId_)) log_.Write("Could not make the share folders of [" + localId_ + "]");
  if (verify_ && share_.valid() && !localId_.empty()) {
    struct stat spool{}, drive{};
    checkEarly_ = ::stat(host::HostPath(share_.SpoolDir(localId_)).c_str(), &spool) == 0 &&
                  ::stat(host::HostPath("C:\\").c_str(), &drive) == 0 && spool.st_dev == drive.st_dev;
  }

  // A service that stopped in the middle left the files it had taken under hidden names.
  const std::string dir(host::Trim(databank::Query(databank::kFileLoc, "OSKA_COMM")));
  if (auto list = host::List(dir)) {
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
        SetAside(taken, problem);
        continue;
      }
      log_.Write("Resuming message file taken before: " + n);
      CarryAll(taken, *text);
    }
  }
  SweepSpool();
  EndOrphanedJobs(dir);
  records_.Clean(host::EpochMilliseconds() - kKeepRecordsMs);
  lastClean_ = host::MonotonicSeconds();
  log_.Write("Transfer service of [" + localId_ + "] started");
}

void TransferService::EndOrphanedJobs(const std::string& messagingDir) {
  if (!records_.valid() || localId_.empty()) return;
  using State = JobRecord::State;
  // What may still carry a job on: the requests waiting in the messaging directory (the taken
  // ones were carried out above) and the jobs in this computer's spool.
  std::set<std::string> carried;
  if (auto list = host::List(messagingDir))
    for (const auto& e : *list) {
      if (e.isDir || !AllDigits(e.name)) continue;
      // Any program may have put it there: a FIFO or a link is passed over, and taken aside
      // when the requests are polled.
      host::PeerFile file = host::PeerFile::Open(messagingDir + "\\" + e.name);
      if (const auto text = file.ok() ? file.ReadAll(host::kMaxPeerItemBytes) : std::nullopt)
        for (const auto& r : TransferRequest::ParseMessageFile(*text))
          if (!r.jobId.empty()) carried.insert(r.jobId);
    }
  const std::string ownSpool = share_.valid() ? share_.SpoolDir(localId_) : std::string{};
  auto hasJob = [](const std::string& spool, const std::string& id) {
    return !spool.empty() && host::KindOf(spool + "\\" + id + ".job") != host::EntryKind::Missing;
  };
  // Only a hidden partial copy or checkpoint of this job that is a file of its own (no link, no
  // second name) goes: what this service made, not what someone put in its place.
  auto removeOwn = [&](const std::string& folder, const std::vector<std::string>& names) {
    for (const auto& name : names) {
      const std::string win = folder + "\\" + name, path = host::HostPath(win);
      struct stat st{};
      if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) continue;
      if (::unlink(path.c_str()) == 0) log_.Write("Removed " + win + ", left by an interrupted copy");
    }
  };
  for (const JobRecord& r : records_.Involving(localId_)) {
    if (r.action != "Copy" || !IsJobId(r.id)) continue;
    // This service's to carry on: sending (or copying here) while copying, receiving while checking.
    const bool sending = r.state == State::Copying && IsHere(r.fromComputer);
    const bool receiving = r.state == State::Verifying && IsHere(r.toComputer);
    if (!sending && !receiving) continue;
    const bool toHere = IsHere(r.toComputer);
    const std::string otherSpool = !toHere && share_.valid() && share_.IsMember(r.toComputer)
                                       ? share_.SpoolDir(host::Trim(r.toComputer))
                                       : std::string{};
    if (carried.count(r.id) || hasJob(ownSpool, r.id) || (!toHere && (otherSpool.empty() || hasJob(otherSpool, r.id))))
      continue;
    // Read again now that nothing carries it: a record the other computer's service moved on
    // meanwhile is no longer this one's.
    auto now = records_.Read(r.id);
    if (!now || now->state != r.state || now->updatedMs != r.updatedMs) continue;
    const std::string what = "job " + r.id + " (" + r.fromPath + " to " + r.toPath + ")";
    const std::vector<std::string> partial = {"." + r.id + ".part", "." + r.id + ".ckpt", "." + r.id + ".ckpt.new"};
    if (toHere) {
      // Beside a target the record (which any member of the cluster can write) names, only a
      // partial copy that its checkpoint vouches for: a file of this name and no bigger.
      const std::string folder(host::DirectoryPart(r.toPath));
      const auto part = PeerPathProblem(r.toPath).empty() ? host::Stat(folder + "\\." + r.id + ".part") : std::nullopt;
      const auto ckpt = part ? ReadCheckpoint(folder + "\\." + r.id + ".ckpt", {}) : std::nullopt;
      if (ckpt && !part->isDir && part->size <= ckpt->size) removeOwn(folder, partial);
    } else if (host::NoLinkBelow(share_.Root(), otherSpool)) {
      // With its data too when it was killed after finishing it and before writing the job.
      std::vector<std::string> names = partial;
      names.push_back(r.id + ".dat");
      removeOwn(otherSpool, names);
    }
    // An upload or a copy asked here goes on from its request, anything else from its job.
    const bool fromRequest = IsHere(r.asker) && IsHere(r.fromComputer);
    now->state = State::Failed;
    now->reason = std::string("interrupted, and its ") + (fromRequest ? "request" : "job") +
                  " was removed before it could go on";
    now->endedMs = now->updatedMs = host::EpochMilliseconds();
    if (auto written = records_.Write(*now); !written)
      log_.Write("Could not end the record of " + what + ": " + written.reason());
    else
      log_.Write("FAILED " + what + ": " + now->reason);
  }
}

void TransferService::Stop() {
  status::UnregisterApp(kApp);
  log_.Write("Transfer service of [" + localId_ + "] stopped");
}

int TransferService::Poll() {
  assert(thread_.IsCurrent() && "a transfer service is used by the thread that made it");
  if (host::MonotonicSeconds() - lastClean_ > kCleanEverySeconds) {
    lastClean_ = host::MonotonicSeconds();
    records_.Clean(host::EpochMilliseconds() - kKeepRecordsMs);
  }
  return PollMessages() + PollSpool();
}

int TransferService::PollMessages() {
  const std::string dir(host::Trim(databank::Query(databank::kFileLoc, "OSKA_COMM")));
  if (dir.empty()) return 0;
  // Requests wait in the messaging directory, on this computer, while the share their jobs go
  // through is away, and are carried out in order once it is back.
  if (share_.valid() && !share_.Reachable()) {
    if (!warnedUnreachable_)
      log_.Write("Waiting: the cluster share " + share_.Root() + " is not reachable; requests wait in " + dir +
                 " until it is back");
    warnedUnreachable_ = true;
    return 0;
  }
  if (warnedUnreachable_) log_.Write("The cluster share " + share_.Root() + " is back");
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

bool TransferService::TakeMessageFile(const std::string& dir, const std::string& name, const std::string& taken) {
  const std::string path = dir + "\\" + name;
  // Move the file aside before reading it: its number is free again at once, and a sender that
  // appends right now creates a fresh file under the number instead of losing its entry.
  if (!host::Rename(path, taken)) {
    const int e = errno;
    if (host::Exists(path) && stuck_.insert(name).second)
      Fail("message file " + path, "cannot be taken out of the messaging directory: " + ErrnoText(e));
    return false;
  }
  stuck_.erase(name);
  std::string problem;
  auto text = ReadLocked(taken, problem);
  if (!text) {
    SetAside(taken, problem);
    return true;
  }
  // The file goes only once its requests are carried out: a service killed before that finds
  // it under its hidden name when it starts again and carries them out then (a request may
  // be carried out twice, none is lost).
  databank::FaultPoint("transfer-taken");
  CarryAll(taken, *text);
  return true;
}

void TransferService::CarryAll(const std::string& taken, const std::string& text) {
  const auto requests = TransferRequest::ParseMessageFile(text);
  if (requests.empty()) log_.Write("Message file " + std::string(host::FileNamePart(taken)) + " held no request");
  const std::string tag = MessageFileTag(localId_, taken);
  for (size_t i = 0; i < requests.size(); ++i) Carry(requests[i], tag.empty() ? std::string{} : tag + "-" + std::to_string(i));
  if (!host::Remove(taken)) log_.Write("Could not remove " + taken);
}

void TransferService::Carry(const TransferRequest& r, const std::string& fallbackId) {
  std::string id = fallbackId;
  if (!r.jobId.empty()) {
    if (IsJobId(r.jobId)) id = r.jobId;
    else log_.Write("Job id [" + r.jobId + "] is no plain name: the job gets another");
  }
  if (id.empty()) id = NewJobId(localId_);
  switch (r.action) {
    case TransferRequest::Action::Copy:
      if (r.hasFromName) Download(r, id);
      else Upload(r, id);
      return;
    case TransferRequest::Action::Delete:
      Delete(r, id);
      return;
    case TransferRequest::Action::None:
      Fail(r.Describe(), "not a file-transfer request");
      return;
  }
}

bool TransferService::IsHere(const std::string& computer) const {
  return messaging::IsThisComputer(computer) || (!localId_.empty() && host::EqualsNoCase(host::Trim(computer), localId_));
}

namespace {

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

bool TransferService::TakeOver(Track& track, const std::string& what, bool othersOnceStarted) {
  const auto before = records_.Read(track.record().id);
  if (!before) return true;
  track.existed = true;
  if (before->Finished() || before->state == JobRecord::State::Verifying ||
      (othersOnceStarted && before->state != JobRecord::State::Queued)) {
    log_.Write("Job " + before->id + " (" + what + ") has " +
               (before->Finished() ? std::string("ended already: ") + StateName(before->state)
                                   : std::string("been handed over already")));
    track.Release();
    return false;
  }
  track.record().startedMs = before->startedMs ? before->startedMs : track.record().startedMs;
  track.record().resumes = before->resumes;
  track.record().resumedAt = before->resumedAt;
  return true;
}

void TransferService::Upload(const TransferRequest& r, const std::string& id) {
  const std::string what = "upload " + r.Describe();
  const bool here = !r.hasToName || IsHere(r.toName);
  JobRecord rec = NewRecord(id, localId_, r);
  rec.fromComputer = localId_;
  rec.toComputer = here ? localId_ : std::string(host::Trim(r.toName));
  Track track(*this, rec);
  if (!TakeOver(track, what)) return;
  if (!KnownIfExists(r.ifExists)) return Fail(what, "IfExists must be Replace, KeepBoth or Skip, not " + r.ifExists);
  if (r.fromPath.empty() || r.toPath.empty()) return Fail(what, "FromPath or ToPath missing");
  if (records_.CancelRequested(id)) return Cancel(what);
  // A record that is there already may be the other computer's by now: it is not set back.
  if (!track.existed) track.Write();
  // A request without a name line is for this computer.
  if (here) {
    CopyHere(r.fromPath, r.toPath, what);
    return;
  }
  SpoolJob job = Job("Deliver", localId_, r.fromPath, r.toPath);
  job.jobId = id;
  job.ifExists = r.ifExists;
  SendData(r.toName, job, what);
}

void TransferService::Download(const TransferRequest& r, const std::string& id) {
  const std::string what = "download " + r.Describe();
  const bool here = IsHere(r.fromName);
  JobRecord rec = NewRecord(id, localId_, r);
  rec.fromComputer = here ? localId_ : std::string(host::Trim(r.fromName));
  rec.toComputer = localId_;
  Track track(*this, rec);
  if (!TakeOver(track, what, !here)) return;
  if (!KnownIfExists(r.ifExists)) return Fail(what, "IfExists must be Replace, KeepBoth or Skip, not " + r.ifExists);
  if (r.fromPath.empty() || r.toPath.empty()) return Fail(what, "FromPath or ToPath missing");
  if (records_.CancelRequested(id)) return Cancel(what);
  // A record that is there already may be the other computer's by now: it is not set back.
  if (!track.existed) track.Write();
  if (here) {
    CopyHere(r.fromPath, r.toPath, what);
    return;
  }
  // The target is here: what can be known before the other computer sends anything is said now.
  bool skipped = false;
  if (const std::string why = TargetProblem(r.toPath, r.ifExists, &skipped); !why.empty())
    return skipped ? Skip(what, why) : Fail(what, why);
  SpoolJob job = Job("Fetch", localId_, r.fromPath, r.toPath);
  job.jobId = id;
  job.ifExists = r.ifExists;
  // The other computer's service keeps the record from here on.
  if (SendJob(r.fromName, job, id, what)) track.Release();
}

void TransferService::Delete(const TransferRequest& r, const std::string& id) {
  const std::string what = "delete " + r.Describe();
  const bool here = !r.hasToName || IsHere(r.toName);
  JobRecord rec = NewRecord(id, localId_, r);
  rec.toComputer = here ? localId_ : std::string(host::Trim(r.toName));
  Track track(*this, rec);
  if (!TakeOver(track, what, !here)) return;
  if (r.toPath.empty()) return Fail(what, "ToPath missing");
  if (records_.CancelRequested(id)) return Cancel(what);
  // A record that is there already may be the other computer's by now: it is not set back.
  if (!track.existed) track.Write();
  if (here) {
    DeleteHere(r.toPath, what);
    return;
  }
  SpoolJob job = Job("Delete", localId_, "", r.toPath);
  job.jobId = id;
  if (SendJob(r.toName, job, id, what)) track.Release();
}

bool TransferService::GoOn(std::int64_t bytesDone) {
  if (track_) {
    track_->Bytes(bytesDone);
    if (records_.CancelRequested(track_->record().id)) return false;
  }
  return true;
}

void TransferService::Cancel(const std::string& what) {
  lastFailure_ = "cancelled on request";
  log_.Write("CANCELLED " + what);
  if (track_) track_->End(JobRecord::State::Cancelled, lastFailure_);
}

void TransferService::Skip(const std::string& what, const std::string& reason) {
  lastFailure_ = reason;
  log_.Write("SKIPPED " + what + ": " + reason);
  if (track_) track_->End(JobRecord::State::Skipped, reason);
}

std::string TransferService::EndWord() const {
  if (!track_) return "FAILED";
  switch (track_->record().state) {
    case JobRecord::State::Skipped: return "SKIPPED";
    case JobRecord::State::Cancelled: return "CANCELLED";
    case JobRecord::State::Arrived: return "DONE";
    default: return "FAILED";
  }
}

bool TransferService::CopyHere(const std::string& from, const std::string& to, const std::string& what) {
  const auto src = host::Stat(from);
  if (const std::string why = SourceProblem(from, src); !why.empty()) return Fail(what, why), false;
  const std::string ifExists = track_ ? track_->record().ifExists : std::string{};
  bool skipped = false;
  if (const std::string why = TargetProblem(to, ifExists, &skipped); !why.empty())
    return (skipped ? Skip(what, why) : Fail(what, why)), false;
  const std::string folder(host::DirectoryPart(to));
  std::string problem;
  const auto source = OpenSource(from, problem);
  if (!source) return Fail(what, problem), false;
  const int in = source->fd();
  // The copy grows under a hidden name beside the target, with its checkpoint, and takes the
  // target's name only once each of its blocks has been read back and found equal to the
  // source's (block by block, beside the copying).
  const std::string id = track_ ? track_->record().id : NewJobId(localId_);
  const std::string part = folder + "\\." + id + ".part", checkpoint = folder + "\\." + id + ".ckpt";
  auto cleanUp = [&] {
    (void)host::Remove(part);
    (void)host::Remove(checkpoint);
  };
  if (track_) {
    track_->record().bytesTotal = src->size;
    track_->Set(JobRecord::State::Copying);
  }
  const CopyOutcome copied = CopyInBlocks(in, host::HostPath(part), host::HostPath(checkpoint),
                                          [&](std::int64_t done) { return GoOn(done); }, kRecordMs, paceMs_,
                                          kBlockBytes, HashOf::Both);
  if (copied.end == CopyOutcome::End::Stopped) return cleanUp(), Cancel(what), false;
  if (copied.end == CopyOutcome::End::Failed) return cleanUp(), Fail(what, copied.reason), false;
  NoteResume(copied.resumedAt, src->size, what);
  if (track_) track_->record().checksum = copied.checksum;
  const std::string placed = Place(host::HostPath(part), to, ifExists, what);
  cleanUp();
  if (placed.empty()) return false;
  Done(what + (placed != to ? " as " + placed : std::string{}), src->size, placed);
  return true;
}

void TransferService::NoteResume(std::int64_t resumedAt, std::int64_t total, const std::string& what) {
  if (resumedAt < 0) return;
  log_.Write("RESUMED " + what + " at " + std::to_string(resumedAt) + " of " + BytesOf(total));
  if (!track_) return;
  ++track_->record().resumes;
  track_->record().resumedAt = resumedAt;
  track_->Write();
}

std::string TransferService::Place(const std::string& fromHost, const std::string& to, const std::string& ifExists,
                                   const std::string& what) {
  const std::string target = host::HostPath(to);
  if (ifExists.empty() || ifExists == "Replace") {
    // A request that could not say replaces, as it always did.
    if (std::rename(fromHost.c_str(), target.c_str()) == 0) return to;
    return Fail(what, "cannot move into place: " + PlainError(errno)), std::string{};
  }
  // Never over an existing file: the no-replace rename refuses one, even one that appeared
  // a moment ago.
  const int tries = ifExists == "KeepBoth" ? 1000 : 1;
  for (int n = 1; n <= tries; ++n) {
    const std::string candidate = n == 1 ? to : NumberedName(to, n);
    if (host::hostfs::Rename(fromHost, host::HostPath(candidate))) return candidate;
    const int e = errno;
    if (e != EEXIST && e != ENOTEMPTY) return Fail(what, "cannot move into place: " + PlainError(e)), std::string{};
  }
  if (ifExists == "Skip") return Skip(what, "a file already exists at " + to), std::string{};
  return Fail(what, "no free name beside " + to), std::string{};
}

bool TransferService::DeleteHere(const std::string& path, const std::string& what) {
  const auto st = host::Stat(path);
  if (!st) return Fail(what, "no such file: " + path), false;
  if (st->isDir) return Fail(what, "is a folder, not deleted: " + path), false;
  errno = 0;
  if (!host::Remove(path)) return Fail(what, "delete failed: " + PlainError(errno)), false;
  Done(what, -1);
  return true;
}

bool TransferService::SendJob(const std::string& computer, const SpoolJob& job, const std::string& name,
                              const std::string& what) {
  const std::string dir = SpoolToWrite(computer, job.from, what);
  if (dir.empty()) return false;
  const std::string path = dir + "\\" + name + ".job";
  if (!host::WriteAtomic(path, job.Serialize(), false)) {
    const int e = errno;
    // Written before a restart: the job is there, once.
    if (host::KindOf(path) == host::EntryKind::File) return true;
    return Fail(what, "cannot write the job into " + dir + ": " + PlainError(e)), false;
  }
  if (job.action != "Report") log_.Write("SENT " + what + " to [" + computer + "]: its service finishes it");
  return true;
}

std::string TransferService::SpoolToWrite(const std::string& computer, const std::string& from,
                                          const std::string& what) {
  if (!share_.valid()) return Fail(what, "no cluster share"), std::string();
  if (!share_.IsMember(computer)) return Fail(what, "computer [" + computer + "] is not in the cluster"), std::string();
  if (!share_.IsMember(from)) return Fail(what, "this computer [" + from + "] is not in the cluster"), std::string();
  std::string dir = share_.SpoolDir(computer);
  if (!host::NoLinkBelow(share_.Root(), dir))
    return Fail(what, "the spool " + dir + " is a link, or lies behind one"), std::string();
  if (!host::IsDirectory(dir) && !host::MakeDirectories(dir)) return Fail(what, "cannot make spool " + dir), std::string();
  return dir;
}

bool TransferService::SendData(const std::string& computer, SpoolJob job, const std::string& what) {
  const std::string dir = SpoolToWrite(computer, job.from, what);
  if (dir.empty()) return false;
  const std::string name = job.jobId.empty() ? cluster::ClusterShare::UniqueName() : job.jobId;
  const std::string jobPath = dir + "\\" + name + ".job", data = dir + "\\" + name + ".dat";
  const std::string part = dir + "\\." + name + ".part", checkpoint = dir + "\\." + name + ".ckpt";
  // Handed over before a restart: the other computer's service has it. A service killed after
  // writing the job and before removing its checkpoint left that behind.
  if (host::KindOf(jobPath) == host::EntryKind::File) {
    log_.Write("Job " + name + " (" + what + ") was handed over before a restart");
    if (track_) track_->Release();
    (void)host::Remove(checkpoint);
    return true;
  }
  // ... and perhaps carried out since: the other service records its end before it removes
  // the job, so a job that is gone and a record that says so mean it is done.
  if (track_ && track_->existed)
    if (const auto now = records_.Read(track_->record().id);
        now && (now->Finished() || now->state == JobRecord::State::Verifying)) {
      log_.Write("Job " + name + " (" + what + ") was carried out by [" + computer + "] before a restart");
      track_->Release();
      (void)host::Remove(checkpoint);
      return true;
    }
  const auto src = host::Stat(job.fromPath);
  if (const std::string why = SourceProblem(job.fromPath, src); !why.empty()) return Fail(what, why), false;
  if (track_) {
    track_->record().bytesTotal = src->size;
    track_->Set(JobRecord::State::Copying);
  }
  auto cleanUp = [&] {
    (void)host::Remove(part);
    (void)host::Remove(checkpoint);
  };
  if (!verify_) {
    // As older services copy: in one go, unchecked.
    errno = 0;
    if (!host::Copy(job.fromPath, data, false)) return Fail(what, "copy into the share failed: " + PlainError(errno)), false;
  } else {
    std::string problem;
    const auto source = OpenSource(job.fromPath, problem);
    if (!source) return Fail(what, problem), false;
    const int in = source->fd();
    // The receiving service may end the job while its data is on the way (a target it cannot
    // take): its end and reason stand, and nothing more is sent.
    std::optional<JobRecord> endedThere;
    auto endAsReceiverSaid = [&] {
      cleanUp();
      lastFailure_ = endedThere->reason;
      log_.Write(std::string(endedThere->state == JobRecord::State::Skipped ? "SKIPPED " : "FAILED ") + what + ": " +
                 endedThere->reason + " (found by [" + computer + "] before the data arrived)");
      if (track_) track_->Adopt(*endedThere);
      return false;
    };
    const CopyOutcome copied = CopyInBlocks(
        in, host::HostPath(part), host::HostPath(checkpoint),
        [&](std::int64_t done) { return !(endedThere = EndedByReceiver()) && GoOn(done); }, kRecordMs, paceMs_);
    if (endedThere || (copied.end == CopyOutcome::End::Done && (endedThere = EndedByReceiver())))
      return endAsReceiverSaid();
    if (copied.end == CopyOutcome::End::Stopped) return cleanUp(), Cancel(what), false;
    if (copied.end == CopyOutcome::End::Failed) return cleanUp(), Fail(what, copied.reason), false;
    NoteResume(copied.resumedAt, src->size, what);
    job.size = src->size;
    job.checksum = copied.checksum;
    job.blockSize = kBlockBytes;
    job.run = Hex(copied.run);
    (void)host::Remove(data);  // an earlier attempt's, killed before its job was written
    if (!host::Rename(part, data)) {
      const int e = errno;
      cleanUp();
      return Fail(what, "cannot finish the copy in the share: " + PlainError(e)), false;
    }
    if (track_) track_->record().checksum = copied.checksum;
  }
  databank::FaultPoint("transfer-sent-data");
  // The last word of this service on the record: once the job is there, the other computer's
  // service writes it.
  if (track_) track_->Bytes(src->size, true);
  // The job goes in last: once a reader sees it, its data is complete.
  if (!host::WriteAtomic(jobPath, job.Serialize(), false)) {
    const int e = errno;
    (void)host::Remove(data);
    cleanUp();
    return Fail(what, "cannot write the job into " + dir + ": " + PlainError(e)), false;
  }
  if (track_) track_->Release();
  (void)host::Remove(checkpoint);
  log_.Write("SENT " + what + " to [" + computer + "], " + BytesOf(src->size) + ": its service finishes it");
  databank::FaultPoint("transfer-handed-over");
  return true;
}

int TransferService::PollSpool() {
  if (!share_.valid() || localId_.empty()) return 0;
  const std::string dir = share_.SpoolDir(localId_);
  if (dir.empty()) return 0;
  if (!host::NoLinkBelow(share_.Root(), dir)) {
    // Someone replaced the folder with a link: what it leads to is not ours to run or move.
    if (!warnedLinkedSpool_) log_.Write("The spool " + dir + " is a link, or lies behind one: no job is taken from it");
    warnedLinkedSpool_ = true;
    return 0;
  }
  warnedLinkedSpool_ = false;
  // One listing serves both looks at data on its way (on a network share each costs a round
  // trip per poll); a job run in between only takes parts away, which the check finds gone.
  std::vector<host::DirEntry> entries;
  // A network client lists the folder from its cache for a while: data on its way would show
  // only once a large copy to a target that cannot take it was over. Made to look again a few
  // times a second, not at every poll, for the file server's sake.
  host::RefreshListing(host::HostPath(dir), "oska");
  host::DirectoryReader reader(dir);
  const bool listed = reader.Ok();
  while (listed && reader.Read(entries, 256, false)) {
  }
  if (listed) CheckIncoming(dir, entries);
  int taken = 0;
  for (const auto& name : cluster::ClusterShare::Pending(dir, ".job"))
    if (RunJob(dir, name)) ++taken;
  if (checkEarly_ && listed) CheckArriving(dir, entries);
  return taken;
}

std::optional<JobRecord> TransferService::EndedByReceiver() const {
  if (!track_ || !records_.valid()) return std::nullopt;
  auto now = records_.Read(track_->record().id);
  if (now && (now->state == JobRecord::State::Failed || now->state == JobRecord::State::Skipped)) return now;
  return std::nullopt;
}

std::string TransferService::TargetProblem(const std::string& to, const std::string& ifExists, bool* skipped) {
  if (skipped) *skipped = false;
  if (host::HostPath(to).empty()) return "no such drive: " + to;
  const std::string folder(host::DirectoryPart(to));
  if (!host::IsDirectory(folder)) return "target folder missing: " + folder;
  if (host::IsDirectory(to)) return "target is a folder: " + to;
  if (ifExists == "Skip" && host::KindOf(to) != host::EntryKind::Missing) {
    if (skipped) *skipped = true;
    return "a file already exists at " + to;
  }
  return {};
}

void TransferService::CheckIncoming(const std::string& dir, const std::vector<host::DirEntry>& entries) {
  if (!records_.valid()) return;
  // A sender streams a job's data into "." + id + ".part" here, after writing the job's record.
  constexpr std::string_view kPart = ".part";
  std::set<std::string> onTheWay;
  for (const auto& e : entries) {
    if (e.isDir || !e.hidden || e.name.size() <= 1 + kPart.size() || !e.name.ends_with(kPart)) continue;
    const std::string id = e.name.substr(1, e.name.size() - 1 - kPart.size());
    if (!IsJobId(id)) continue;
    onTheWay.insert(id);
    if (incomingFine_.count(id)) continue;
    // The record is another computer's writing: only a copy from another computer to this one
    // is judged here; anything else waits for its job as before.
    auto rec = records_.Read(id);
    if (!rec || rec->action != "Copy" || !IsHere(rec->toComputer) || IsHere(rec->fromComputer)) {
      incomingFine_.insert(id);
      continue;
    }
    // Only while its sender still holds it: once ended, or checked here, it is past this.
    if (rec->state != JobRecord::State::Queued && rec->state != JobRecord::State::Copying) continue;
    bool skipped = false;
    std::string why = PeerPathProblem(rec->toPath);
    if (why.empty()) why = TargetProblem(rec->toPath, rec->ifExists, &skipped);
    if (why.empty()) {
      incomingFine_.insert(id);
      continue;
    }
    // Written again on a later round should the sender put its progress over it before it
    // looked.
    rec->state = skipped ? JobRecord::State::Skipped : JobRecord::State::Failed;
    rec->reason = why;
    rec->endedMs = rec->updatedMs = host::EpochMilliseconds();
    const std::string what = "job " + id + " from [" + rec->fromComputer + "] (" + rec->fromPath + " -> " + rec->toPath + ")";
    if (auto written = records_.Write(*rec); !written)
      log_.Write("Could not end the record of " + what + ": " + written.reason());
    else if (incomingEnded_.insert(id).second)
      log_.Write(std::string(skipped ? "SKIPPED " : "FAILED ") + what + " before its data arrived: " + why);
  }
  std::erase_if(incomingFine_, [&](const std::string& id) { return !onTheWay.count(id); });
  // An ended job stays known until its job is run here, should its sender have finished
  // sending before it saw the end (its data then lies here under the job's name).
  std::erase_if(incomingEnded_, [&](const std::string& id) {
    return !onTheWay.count(id) && host::KindOf(dir + "\\" + id + ".dat") == host::EntryKind::Missing &&
           host::KindOf(dir + "\\" + id + ".job") == host::EntryKind::Missing;
  });
}

bool TransferService::RunJob(const std::string& dir, const std::string& name) {
  const std::string stem = name.substr(0, name.size() - 4);
  const std::string jobPath = dir + "\\" + name;
  const std::string data = dir + "\\" + stem + ".dat";
  // Another computer wrote the job: only a regular file of a sane size is read.
  host::PeerFile file = host::PeerFile::Open(jobPath, share_.Root());
  if (file.status() == host::PeerFile::Status::Missing) return false;
  constexpr std::int64_t kJobBytes = 64 * 1024;
  auto text = file.ok() ? file.ReadAll(kJobBytes) : std::nullopt;
  auto dropData = [&] {
    const host::EntryKind kind = host::KindOf(data);
    if (kind == host::EntryKind::File) (void)host::Remove(data);
    else if (kind != host::EntryKind::Missing) SetAside(data, "is not a regular file");
  };
  if (!text) {
    SetAside(jobPath, file.status() == host::PeerFile::Status::TooLarge ? "is larger than 64 KiB" : file.Problem());
    dropData();
    return true;
  }
  // The job goes only once it is carried out or refused: a service killed before that runs it
  // again when it starts again.
  // One that cannot be removed is not run again by this service.
  if (unremovableJobs_.count(name)) return false;
  struct RemoveAtEnd {
    TransferService& service;
    const std::string& path;
    const std::string& name;
    ~RemoveAtEnd() {
      if (host::Remove(path) || host::KindOf(path) == host::EntryKind::Missing) return;
      service.unremovableJobs_.insert(name);
      service.log_.Write("Could not remove the finished job " + path);
    }
  } removeJob{*this, jobPath, name};
  const auto job = SpoolJob::Parse(*text);
  const std::string what = "spool job " + name;
  if (!job) {
    dropData();
    Fail(what, "not a job");
    return true;
  }
  // The share is the trust boundary, but a job must still come from a computer of the cluster.
  if (!share_.IsMember(job->from)) {
    dropData();
    Fail(what + " (" + job->action + " " + job->toPath + ")", "sender [" + job->from + "] is not in the cluster");
    return true;
  }
  const std::string desc = what + " from [" + job->from + "]: " + job->action + " " +
                           (job->fromPath.empty() ? "" : job->fromPath + " -> ") + job->toPath;
  if (job->action == "Report") {
    dropData();
    log_.Write("REPORT from [" + job->from + "]: " + job->result);
    // The record tells how the job ended already, unless the other computer could not write it.
    if (!job->jobId.empty())
      if (auto rec = records_.Read(job->jobId); rec && !rec->Finished()) {
        Track track(*this, *rec);
        const std::string& res = job->result;
        const auto state = res.rfind("DONE", 0) == 0        ? JobRecord::State::Arrived
                           : res.rfind("SKIPPED", 0) == 0   ? JobRecord::State::Skipped
                           : res.rfind("CANCELLED", 0) == 0 ? JobRecord::State::Cancelled
                                                            : JobRecord::State::Failed;
        track.End(state, state == JobRecord::State::Arrived ? std::string{} : res);
      }
    return true;
  }
  lastFailure_.clear();
  // The job's record: the one its asker made, or for a job of an older service one named
  // after the job, the same after a restart.
  std::string id = job->jobId;
  if (id.empty()) {
    id = JobIdPrefix(job->from) + "-s" + (IsJobId(stem) ? stem : Hex(XXH3_64bits(stem.data(), stem.size())));
    if (!IsJobId(id)) id = NewJobId(job->from);
  }
  JobRecord rec;
  rec.id = id;
  rec.action = job->action == "Delete" ? "Delete" : "Copy";
  // Without a record the job came from the asker (a download's asker made one when it asked).
  rec.asker = job->from;
  rec.fromComputer = job->action == "Fetch" ? localId_ : job->action == "Deliver" ? job->from : std::string{};
  rec.fromPath = job->fromPath;
  rec.toComputer = job->action == "Fetch" ? job->from : localId_;
  rec.toPath = job->toPath;
  rec.ifExists = job->ifExists;
  rec.bytesTotal = job->size;
  rec.startedMs = host::EpochMilliseconds();
  const std::string asked = " [" + job->from + "] -> [" + localId_ + "] " +
                            (job->fromPath.empty() ? "" : job->fromPath + " -> ") + job->toPath;
  std::optional<JobRecord> before = records_.Read(id);
  if (before) {
    // Ours from here on: keep what the asker said and how far it went.
    rec = *before;
    if (before->Finished()) {
      // Carried out before a restart, its job not yet removed; or ended here while its data
      // came, which the sender saw too late: then the asker has not heard why.
      dropData();
      log_.Write("Job " + id + " (" + desc + ") has ended already: " + StateName(before->state));
      if (incomingEnded_.erase(id) && !before->reason.empty())
        Report(*job, std::string(before->state == JobRecord::State::Skipped ? "SKIPPED " : "FAILED ") + job->action +
                         asked + ": " + before->reason);
      return true;
    }
  }
  Track track(*this, rec);
  track.existed = before.has_value();
  auto report = [&](const std::string& tail = {}) {
    const std::string word = EndWord();
    Report(*job, word + " " + job->action + asked + (word == "DONE" ? tail : ": " + lastFailure_));
  };
  if (records_.CancelRequested(id)) {
    dropData();
    Cancel(desc);
    report();
    return true;
  }
  // A peer names paths of this computer: each must stay on this computer's drives, and must
  // not pass through a link that someone placed in the share.
  const std::string& local = job->action == "Fetch" ? job->fromPath : job->toPath;
  if (const std::string why = PeerPathProblem(local); !why.empty()) {
    dropData();
    Fail(desc, why);
    report();
    return true;
  }
  if (job->action == "Deliver") {
    const auto size = host::Stat(data);
    if (!size && host::KindOf(data) == host::EntryKind::Missing) {
      // The data is written before the job and leaves the spool only by being delivered: a
      // service killed after moving it into place and before removing the job left this. A
      // checked job finds where it went by its checksum. One from a spool on another file
      // system may have been killed between taking its data out and moving its copy in.
      if (PlaceLeftCopy(*job, id, desc)) {
        report();
        return true;
      }
      const std::string placed = job->checksum.empty() ? (host::Stat(job->toPath) ? job->toPath : std::string{})
                                                       : FindDelivered(*job, rec.finalPath);
      if (!placed.empty()) {
        Done(desc + " (delivered before a restart)", job->size, placed);
        report();
        return true;
      }
    }
    const bool delivered = DeliverData(data, *job, desc);
    // What was found while it arrived is of no more use, whichever way the job ended.
    arriving_.erase(stem);
    (void)host::Remove(dir + "\\." + stem + kCheckedSuffix);
    if (delivered) {
      databank::FaultPoint("transfer-delivered");
      report(size ? ", " + BytesOf(size->size) : std::string{});
    } else {
      report();
    }
  } else if (job->action == "Delete") {
    dropData();
    track.Set(JobRecord::State::Copying);
    DeleteHere(job->toPath, desc);
    report();
  } else {  // Fetch: send our file back to the asking computer, whose service reports arrival
    dropData();
    SpoolJob deliver = Job("Deliver", localId_, job->fromPath, job->toPath);
    deliver.jobId = job->jobId;
    deliver.ifExists = job->ifExists;
    if (!SendData(job->from, deliver, desc)) report();
  }
  return true;
}

bool TransferService::PlaceLeftCopy(const SpoolJob& job, const std::string& id, const std::string& what) {
  const std::string folder(host::DirectoryPart(job.toPath));
  const std::string temp = folder + "\\." + id + ".part", checkpoint = folder + "\\." + id + ".ckpt";
  const std::string tempHost = host::HostPath(temp);
  struct stat st{};
  if (tempHost.empty() || ::lstat(tempHost.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Only a copy that is whole goes into place (one still being made keeps its checkpoint
  // beside it); anything else is a leftover.
  bool whole = (job.size < 0 || st.st_size == job.size) && host::KindOf(checkpoint) == host::EntryKind::Missing;
  if (whole && !job.checksum.empty()) {
    host::PeerFile copy = host::PeerFile::Open(temp);
    const CopyOutcome sum =
        copy.ok() ? ChecksumOfFile(copy.fd(), job.blockSize, [](std::int64_t) { return true; }) : CopyOutcome{};
    whole = copy.ok() && sum.end == CopyOutcome::End::Done && sum.checksum == job.checksum;
  }
  if (!whole) {
    (void)host::Remove(temp);
    (void)host::Remove(checkpoint);
    return false;
  }
  if (track_) {
    track_->record().checksum = job.checksum;
    track_->record().bytesTotal = st.st_size;
  }
  const std::string placed = Place(tempHost, job.toPath, job.ifExists, what);
  if (placed.empty()) {
    (void)host::Remove(temp);
    return true;
  }
  Done(what + " (moved into place after a restart)" + (placed != job.toPath ? " as " + placed : std::string{}),
       st.st_size, placed, job.checksum.empty() ? std::string{} : "checksum " + job.checksum);
  return true;
}

std::string TransferService::FindDelivered(const SpoolJob& job, const std::string& finalPath) {
  std::vector<std::string> candidates;
  if (!finalPath.empty()) candidates.push_back(finalPath);
  candidates.push_back(job.toPath);
  if (job.ifExists == "KeepBoth")
    for (int n = 2; n < 1000 && host::KindOf(NumberedName(job.toPath, n)) == host::EntryKind::File; ++n)
      candidates.push_back(NumberedName(job.toPath, n));
  for (const auto& c : candidates) {
    if (!PeerPathProblem(c).empty()) continue;
    const auto st = host::Stat(c);
    if (!st || st->isDir || st->size != job.size) continue;
    // A peer may have put a FIFO or a link there (the target may lie in the share).
    host::PeerFile file = host::PeerFile::Open(c);
    if (!file.ok()) continue;
    const CopyOutcome sum = ChecksumOfFile(file.fd(), job.blockSize, [](std::int64_t) { return true; });
    if (sum.end == CopyOutcome::End::Done && sum.checksum == job.checksum) return c;
  }
  return {};
}

void TransferService::Report(const SpoolJob& job, const std::string& result) {
  if (IsHere(job.from)) return;
  SpoolJob report = Job("Report", localId_, job.fromPath, job.toPath);
  report.result = result;
  report.jobId = job.jobId;
  // A report is no part of the job: its failure is logged, the job's end stays as it is.
  Track* current = track_;
  track_ = nullptr;
  SendJob(job.from, report, cluster::ClusterShare::UniqueName(), "report to [" + job.from + "]");
  track_ = current;
}

void TransferService::Done(const std::string& what, std::int64_t bytes, const std::string& finalPath,
                           const std::string& note) {
  log_.Write("DONE " + what + (bytes >= 0 ? ", " + BytesOf(bytes) : "") + (note.empty() ? "" : ", " + note));
  if (track_) track_->End(JobRecord::State::Arrived, {}, finalPath);
}

std::string TransferService::PeerPathProblem(const std::string& path) const {
  if (host::HostPath(path).empty()) return "no such drive: " + path;
  const std::string root = share_.valid() ? share_.Root() : std::string{};
  if (!root.empty() && host::IsBelow(root, path) && !host::NoLinkBelow(root, path))
    return "passes through a link in the cluster share: " + path;
  // Checked before anything about the path is looked at or answered (whether a file is there,
  // a folder missing): otherwise a peer could ask about any file of the host.
  if (!host::ResolvesInsideADrive(path)) return "lies outside this computer's drives, or reaches them through a link: " + path;
  return {};
}

void TransferService::SetAside(const std::string& path, const std::string& problem) {
  if (host::SetAside(path)) log_.Write("Set aside " + path + ": it " + problem);
  else log_.Write("Could not set aside " + path + " (it " + problem + ")");
}

bool TransferService::DeliverData(const std::string& data, const SpoolJob& job, const std::string& what) {
  const std::string& to = job.toPath;
  // The data must be the peer's own file, not a link to one of ours or a FIFO: what is moved
  // into place is exactly the file opened here.
  host::PeerFile file = host::PeerFile::Open(data, share_.Root());
  if (file.status() == host::PeerFile::Status::Missing) return Fail(what, "its data is missing from the spool"), false;
  if (!file.ok()) {
    SetAside(data, file.Problem());
    return Fail(what, "its data " + file.Problem()), false;
  }
  struct stat opened{};
  if (::fstat(file.fd(), &opened) != 0) return Fail(what, "its data cannot be read"), false;
  auto fail = [&](const std::string& reason) {
    (void)host::Remove(data);
    Fail(what, reason);
    return false;
  };
  bool skipped = false;
  const std::string why = TargetProblem(to, job.ifExists, &skipped);
  if (!why.empty() && !skipped) return fail(why);
  if (track_) {
    track_->record().bytesTotal = opened.st_size;
    track_->record().bytesDone = opened.st_size;
  }
  if (skipped) {
    (void)host::Remove(data);
    return Skip(what, why), false;
  }
  const std::string target = host::HostPath(to);
  const std::string folder(host::DirectoryPart(to));
  if (job.size >= 0 && opened.st_size != job.size)
    return fail("its data is " + BytesOf(opened.st_size) + " long, " + BytesOf(job.size) + " were sent");
  const bool check = !job.checksum.empty();
  auto mismatch = [&](const std::string& found) {
    return fail("checksum mismatch: the data was damaged on its way (sent " + job.checksum + ", found " + found + ")");
  };
  auto goOn = [&](std::int64_t) {
    if (paceMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(paceMs_));
    return GoOn(opened.st_size);
  };
  struct stat folderSt{};
  const bool sameFs = ::stat(host::HostPath(folder).c_str(), &folderSt) == 0 && folderSt.st_dev == opened.st_dev;
  std::string fromHost = host::HostPath(data);
  std::string temp;  // a copy beside the target, when the spool lies on another file system
  if (sameFs) {
    if (check) {
      if (track_) track_->Set(JobRecord::State::Verifying);
      // Only the blocks not found right before (while the data arrived, or by a check that a
      // restart interrupted) are read now; what is found is kept beside the data as it goes.
      const std::string spoolDir(host::DirectoryPart(data));
      std::string stem(host::FileNamePart(data));
      stem.resize(stem.size() - std::min<std::size_t>(stem.size(), 4));  // ".dat"
      bool fromFile = false;
      std::vector<std::uint64_t> found = CheckedBefore(spoolDir, stem, opened, job, fromFile);
      if (fromFile && !found.empty())
        log_.Write("RESUMED checking " + what + " at " +
                   std::to_string(std::min<std::int64_t>(static_cast<std::int64_t>(found.size()) * job.blockSize,
                                                         opened.st_size)) +
                   " of " + BytesOf(opened.st_size));
      Checkpoint kept;
      kept.size = opened.st_size;
      kept.blockSize = job.blockSize;
      kept.run = RunOf(job.run);
      kept.device = static_cast<std::int64_t>(opened.st_dev);
      kept.inode = static_cast<std::int64_t>(opened.st_ino);
      auto save = [&](const std::vector<std::uint64_t>& hashes) {
        kept.hashes = hashes;
        SaveChecked(spoolDir, stem, kept);
      };
      const CopyOutcome sum = ChecksumOfFile(file.fd(), job.blockSize, goOn, found, save, kRecordMs);
      if (sum.end == CopyOutcome::End::Stopped) return (void)host::Remove(data), Cancel(what), false;
      if (sum.end == CopyOutcome::End::Failed) return fail("its data " + sum.reason);
      if (sum.checksum != job.checksum) return mismatch(sum.checksum);
    }
  } else {
    // Copied beside the target (going on from a checkpoint after a restart), the copy's
    // blocks read back and hashed as they are written, so that what is checked is what will
    // take the target's name; then moved into place from there.
    if (track_) track_->Set(JobRecord::State::Verifying);
    const std::string id = track_ ? track_->record().id : cluster::ClusterShare::UniqueName();
    temp = folder + "\\." + id + ".part";
    const std::string checkpoint = folder + "\\." + id + ".ckpt";
    const CopyOutcome copied = CopyInBlocks(file.fd(), host::HostPath(temp), host::HostPath(checkpoint), goOn, kRecordMs,
                                            0, check ? job.blockSize : kBlockBytes, HashOf::Copy);
    (void)host::Remove(checkpoint);
    if (copied.end != CopyOutcome::End::Done) (void)host::Remove(temp);
    if (copied.end == CopyOutcome::End::Stopped) return (void)host::Remove(data), Cancel(what), false;
    if (copied.end == CopyOutcome::End::Failed) return fail("copy failed: " + copied.reason);
    NoteResume(copied.resumedAt, opened.st_size, what);
    if (check && copied.checksum != job.checksum) {
      (void)host::Remove(temp);
      return mismatch(copied.checksum);
    }
    fromHost = host::HostPath(temp);
  }
  if (track_) track_->record().checksum = job.checksum;
  if (records_.CancelRequested(track_ ? track_->record().id : std::string{})) {
    if (!temp.empty()) (void)host::Remove(temp);
    (void)host::Remove(data);
    return Cancel(what), false;
  }
  if (!sameFs) {
    // The data leaves the spool before its copy goes into place: a service killed in between
    // finds the copy and moves it in, one killed after finds it delivered; neither sees the
    // data again and delivers it twice (a kept-both second file).
    if (!host::Remove(data)) {
      const int e = errno;
      if (host::KindOf(data) != host::EntryKind::Missing) {
        (void)host::Remove(temp);
        return Fail(what, "cannot take its data out of the spool: " + PlainError(e)), false;
      }
    }
    databank::FaultPoint("transfer-placing");
  }
  const std::string placed = Place(fromHost, to, job.ifExists, what);
  if (placed.empty()) {
    if (!temp.empty()) (void)host::Remove(temp);
    (void)host::Remove(data);
    return false;
  }
  if (sameFs) {
    // Swapped for something else between the open and the move: take it back out.
    struct stat moved{};
    const std::string placedHost = host::HostPath(placed);
    if (::lstat(placedHost.c_str(), &moved) != 0 || !S_ISREG(moved.st_mode) || moved.st_ino != opened.st_ino ||
        moved.st_dev != opened.st_dev) {
      ::unlink(placedHost.c_str());
      return Fail(what, "its data was replaced while being delivered"), false;
    }
  }
  databank::FaultPoint("transfer-placed");
  Done(what + (placed != to ? " as " + placed : std::string{}), opened.st_size, placed,
       check ? "checksum " + job.checksum : std::string{});
  return true;
}

void TransferService::CheckArriving(const std::string& spoolDir, const std::vector<host::DirEntry>& list) {
  // Job names with data on its way (a hidden partial copy), with a record of a check, and with
  // data or a job already there.
  std::set<std::string> parts, checked, landed;
  for (const auto& e : list) {
    if (e.isDir) continue;
    const std::string& n = e.name;
    if (n[0] == '.' && EndsWith(n, ".part")) parts.insert(n.substr(1, n.size() - 6));
    else if (n[0] == '.' && EndsWith(n, kCheckedSuffix)) checked.insert(n.substr(1, n.size() - 1 - std::strlen(kCheckedSuffix)));
    else if (n[0] != '.' && (EndsWith(n, ".dat") || EndsWith(n, ".job"))) landed.insert(n.substr(0, n.size() - 4));
  }
  // A copy that stopped and went (cancelled, failed, ended after a restart) leaves nothing to
  // keep.
  for (auto it = arriving_.begin(); it != arriving_.end();)
    it = parts.count(it->first) || landed.count(it->first) ? std::next(it) : arriving_.erase(it);
  for (const auto& stem : checked)
    if (!parts.count(stem) && !landed.count(stem) && IsJobId(stem)) (void)host::Remove(spoolDir + "\\." + stem + kCheckedSuffix);
  for (const auto& stem : parts)
    if (IsJobId(stem) && !landed.count(stem)) CheckArrivingPart(spoolDir, stem);
}

void TransferService::CheckArrivingPart(const std::string& spoolDir, const std::string& stem) {
  // Both written by the sending service: read as anything another computer writes.
  const auto writer = ReadCheckpoint(spoolDir + "\\." + stem + ".ckpt", share_.Root());
  // An older service's checkpoint names no copy: blocks may be written again unseen.
  if (!writer || writer->run == 0) return;
  host::PeerFile part = host::PeerFile::Open(spoolDir + "\\." + stem + ".part", share_.Root());
  struct stat st{};
  if (!part.ok() || ::fstat(part.fd(), &st) != 0) return;
  const bool known = arriving_.count(stem) > 0;
  Arriving& a = arriving_[stem];
  if (!known)
    if (auto before = ReadCheckpoint(spoolDir + "\\." + stem + kCheckedSuffix, share_.Root())) a.checked = *before;
  Checkpoint& c = a.checked;
  if (c.run != writer->run || c.blockSize != writer->blockSize || c.size != writer->size ||
      c.device != static_cast<std::int64_t>(st.st_dev) || c.inode != static_cast<std::int64_t>(st.st_ino)) {
    // Another copy (the sender went on after a restart, and may write blocks again that were
    // hashed here): everything is hashed afresh.
    a = Arriving{};
    c.size = writer->size;
    c.blockSize = writer->blockSize;
    c.run = writer->run;
    c.device = static_cast<std::int64_t>(st.st_dev);
    c.inode = static_cast<std::int64_t>(st.st_ino);
  }
  // The sender writes each block once, in order: what lies below the data's size now is
  // written whole. Whether it is right is decided when the job comes, by the checksum of all.
  const std::int64_t added = HashWrittenBlocks(part.fd(), c, st.st_size, c.hashes, kArrivingBlocksPerPoll);
  if (added > 0 && host::MonotonicSeconds() * 1000 - a.savedMs >= kRecordMs) {
    SaveChecked(spoolDir, stem, c);
    a.savedMs = host::MonotonicSeconds() * 1000;
  }
}

std::vector<std::uint64_t> TransferService::CheckedBefore(const std::string& spoolDir, const std::string& stem,
                                                          const struct stat& data, const SpoolJob& job,
                                                          bool& fromFile) {
  fromFile = false;
  std::optional<Checkpoint> c;
  if (auto it = arriving_.find(stem); it != arriving_.end()) c = it->second.checked;
  else if ((c = ReadCheckpoint(spoolDir + "\\." + stem + kCheckedSuffix, share_.Root()))) fromFile = true;
  // Of this very data, as this copy of it wrote it.
  if (!c || c->run != RunOf(job.run) || c->blockSize != job.blockSize || c->size != data.st_size ||
      c->device != static_cast<std::int64_t>(data.st_dev) || c->inode != static_cast<std::int64_t>(data.st_ino))
    return {};
  return c->hashes;
}

void TransferService::SaveChecked(const std::string& spoolDir, const std::string& stem, const Checkpoint& checked) {
  // Costs only the going on after a restart when it cannot be written.
  (void)host::WriteAtomic(spoolDir + "\\." + stem + kCheckedSuffix, checked.Serialize(), true);
}

void TransferService::SweepSpool() {
  if (!share_.valid() || localId_.empty()) return;
  const std::string dir = share_.SpoolDir(localId_);
  auto list = host::List(dir);
  if (!list) return;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  std::set<std::string> jobs;
  for (const auto& e : *list)
    if (!e.hidden && e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".job") == 0)
      jobs.insert(e.name.substr(0, e.name.size() - 4));
  auto endsWith = [](const std::string& s, std::string_view suffix) {
    return s.size() > suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  for (const auto& e : *list) {
    if (e.isDir || now - e.mtimeSec < kStaleSeconds) continue;
    const bool orphanData = !e.hidden && endsWith(e.name, ".dat") && !jobs.count(e.name.substr(0, e.name.size() - 4));
    // A copy on its way, its checkpoint and what its check found stay as long as their job
    // may still go on.
    const bool checkedNote = endsWith(e.name, kCheckedSuffix);
    if (e.hidden && (endsWith(e.name, ".part") || endsWith(e.name, ".ckpt") || checkedNote)) {
      const std::string id = e.name.substr(1, e.name.size() - 1 - (checkedNote ? std::strlen(kCheckedSuffix) : 5));
      const auto rec = records_.Read(id);
      if (rec && !rec->Finished()) continue;
    }
    if (e.hidden || orphanData) {
      if (host::Remove(dir + "\\" + e.name)) log_.Write("Removed leftover " + dir + "\\" + e.name);
    }
  }
}

void TransferService::Fail(const std::string& what, const std::string& reason) {
  lastFailure_ = reason;
  log_.Write("FAILED " + what + ": " + reason);
  if (track_) track_->End(JobRecord::State::Failed, reason);
}

}  // namespace qor::transfer
