#include "transfer/TransferService.h"

#include "databank/Databank.h"
#include "databank/FaultHook.h"
#include "host/FileOps.h"
#include "host/PeerFile.h"
#include "host/Prefix.h"
#include "messaging/Messaging.h"
#include "status/Status.h"

#include <algorithm>
#include <cassert>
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

}  // namespace

TransferService::TransferService(const cfp::CompanionLog& log) : log_(log), share_(cluster::ClusterShare::Locate()) {}

void TransferService::Start() {
  status::RegisterApp(kApp);
  localId_ = std::string(host::Trim(status::LocalId()));
  share_ = cluster::ClusterShare::Locate();
  if (!share_.valid()) log_.Write("FileLoc names no \"QORC Cluster Nodes\": only requests for this computer are carried out");
  else if (!share_.EnsureComputerFolders(localId_)) log_.Write("Could not make the share folders of [" + localId_ + "]");

  // A service that stopped in the middle left the files it had taken under hidden names.
  const std::string dir(host::Trim(db::Query(db::kFileLoc, "OSKA_COMM")));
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
      for (const auto& r : TransferRequest::ParseMessageFile(*text)) Carry(r);
      if (!host::Remove(taken)) log_.Write("Could not remove " + taken);
    }
  }
  SweepSpool();
  log_.Write("Transfer service of [" + localId_ + "] started");
}

void TransferService::Stop() {
  status::UnregisterApp(kApp);
  log_.Write("Transfer service of [" + localId_ + "] stopped");
}

int TransferService::Poll() {
  assert(thread_.IsCurrent() && "a transfer service is used by the thread that made it");
  return PollMessages() + PollSpool();
}

int TransferService::PollMessages() {
  const std::string dir(host::Trim(db::Query(db::kFileLoc, "OSKA_COMM")));
  if (dir.empty()) return 0;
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
  db::FaultPoint("transfer-taken");
  const auto requests = TransferRequest::ParseMessageFile(*text);
  if (requests.empty()) log_.Write("Message file " + name + " held no request");
  for (const auto& r : requests) Carry(r);
  if (!host::Remove(taken)) log_.Write("Could not remove " + taken);
  return true;
}

void TransferService::Carry(const TransferRequest& r) {
  switch (r.action) {
    case TransferRequest::Action::Copy:
      if (r.hasFromName) Download(r);
      else Upload(r);
      return;
    case TransferRequest::Action::Delete:
      Delete(r);
      return;
    case TransferRequest::Action::None:
      Fail(r.Describe(), "not a file-transfer request");
      return;
  }
}

bool TransferService::IsHere(const std::string& computer) const {
  return msg::IsThisComputer(computer) || (!localId_.empty() && host::EqualsNoCase(host::Trim(computer), localId_));
}

void TransferService::Upload(const TransferRequest& r) {
  const std::string what = "upload " + r.Describe();
  if (r.fromPath.empty() || r.toPath.empty()) return Fail(what, "FromPath or ToPath missing");
  // A request without a name line is for this computer.
  if (!r.hasToName || IsHere(r.toName)) {
    CopyHere(r.fromPath, r.toPath, what);
    return;
  }
  SendJob(r.toName, Job("Deliver", localId_, r.fromPath, r.toPath), r.fromPath, what);
}

void TransferService::Download(const TransferRequest& r) {
  const std::string what = "download " + r.Describe();
  if (r.fromPath.empty() || r.toPath.empty()) return Fail(what, "FromPath or ToPath missing");
  if (IsHere(r.fromName)) {
    CopyHere(r.fromPath, r.toPath, what);
    return;
  }
  SendJob(r.fromName, Job("Fetch", localId_, r.fromPath, r.toPath), "", what);
}

void TransferService::Delete(const TransferRequest& r) {
  const std::string what = "delete " + r.Describe();
  if (r.toPath.empty()) return Fail(what, "ToPath missing");
  if (!r.hasToName || IsHere(r.toName)) {
    DeleteHere(r.toPath, what);
    return;
  }
  SendJob(r.toName, Job("Delete", localId_, "", r.toPath), "", what);
}

bool TransferService::CopyHere(const std::string& from, const std::string& to, const std::string& what) {
  const auto src = host::Stat(from);
  if (!src) return Fail(what, "source file missing: " + from), false;
  if (src->isDir) return Fail(what, "source is a folder: " + from), false;
  if (host::HostPath(to).empty()) return Fail(what, "no such drive: " + to), false;
  const std::string folder(host::DirectoryPart(to));
  if (!host::IsDirectory(folder)) return Fail(what, "target folder missing: " + folder), false;
  errno = 0;
  if (!host::Copy(from, to, true)) return Fail(what, "copy failed: " + ErrnoText(errno)), false;
  Done(what, src->size);
  return true;
}

bool TransferService::DeleteHere(const std::string& path, const std::string& what) {
  const auto st = host::Stat(path);
  if (!st) return Fail(what, "no such file: " + path), false;
  if (st->isDir) return Fail(what, "is a folder, not deleted: " + path), false;
  errno = 0;
  if (!host::Remove(path)) return Fail(what, "delete failed: " + ErrnoText(errno)), false;
  Done(what, -1);
  return true;
}

bool TransferService::SendJob(const std::string& computer, const SpoolJob& job, const std::string& dataFrom,
                              const std::string& what) {
  if (!share_.valid()) return Fail(what, "no cluster share"), false;
  if (!share_.IsMember(computer)) return Fail(what, "computer [" + computer + "] is not in the cluster"), false;
  if (!share_.IsMember(job.from)) return Fail(what, "this computer [" + job.from + "] is not in the cluster"), false;
  const std::string dir = share_.SpoolDir(computer);
  if (!host::NoLinkBelow(share_.Root(), dir)) return Fail(what, "the spool " + dir + " is a link, or lies behind one"), false;
  if (!host::IsDirectory(dir) && !host::MakeDirectories(dir)) return Fail(what, "cannot make spool " + dir), false;
  const std::string id = cluster::ClusterShare::UniqueName();
  const std::string data = dir + "\\" + id + ".dat";
  if (!dataFrom.empty()) {
    const auto src = host::Stat(dataFrom);
    if (!src) return Fail(what, "source file missing: " + dataFrom), false;
    if (src->isDir) return Fail(what, "source is a folder: " + dataFrom), false;
    errno = 0;
    if (!host::Copy(dataFrom, data, false)) return Fail(what, "copy into the share failed: " + ErrnoText(errno)), false;
  }
  // The job goes in last: once a reader sees it, its data is complete.
  if (!host::WriteAtomic(dir + "\\" + id + ".job", job.Serialize(), false)) {
    const int e = errno;
    if (!dataFrom.empty()) (void)host::Remove(data);
    return Fail(what, "cannot write the job into " + dir + ": " + ErrnoText(e)), false;
  }
  if (job.action != "Report") {
    const auto sent = dataFrom.empty() ? std::nullopt : host::Stat(data);
    log_.Write("SENT " + what + " to [" + computer + "]" + (sent ? ", " + std::to_string(sent->size) + " bytes" : "") +
               ": its service finishes it");
  }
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
  int taken = 0;
  for (const auto& name : cluster::ClusterShare::Pending(dir, ".job"))
    if (RunJob(dir, name)) ++taken;
  return taken;
}

bool TransferService::RunJob(const std::string& dir, const std::string& name) {
  const std::string jobPath = dir + "\\" + name;
  const std::string data = dir + "\\" + name.substr(0, name.size() - 4) + ".dat";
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
    return true;
  }
  lastFailure_.clear();
  const std::string asked = " [" + job->from + "] -> [" + localId_ + "] " +
                            (job->fromPath.empty() ? "" : job->fromPath + " -> ") + job->toPath;
  // A peer names paths of this computer: each must stay on this computer's drives, and must
  // not pass through a link that someone placed in the share.
  const std::string& local = job->action == "Fetch" ? job->fromPath : job->toPath;
  if (const std::string why = PeerPathProblem(local); !why.empty()) {
    dropData();
    Fail(desc, why);
    Report(*job, "FAILED " + job->action + asked + ": " + why);
    return true;
  }
  if (job->action == "Deliver") {
    const auto size = host::Stat(data);
    if (!size && host::KindOf(data) == host::EntryKind::Missing && host::Stat(job->toPath)) {
      // The data is written before the job and leaves the spool only by being delivered: a
      // service killed after moving it into place and before removing the job left this.
      Done(desc + " (delivered before a restart)", -1);
      Report(*job, "DONE " + job->action + asked);
      return true;
    }
    if (DeliverData(data, job->toPath, desc)) {
      db::FaultPoint("transfer-delivered");
      Done(desc, size ? size->size : -1);
      Report(*job, "DONE " + job->action + asked + (size ? ", " + std::to_string(size->size) + " bytes" : ""));
    } else {
      Report(*job, "FAILED " + job->action + asked + ": " + lastFailure_);
    }
  } else if (job->action == "Delete") {
    dropData();
    if (DeleteHere(job->toPath, desc)) Report(*job, "DONE " + job->action + asked);
    else Report(*job, "FAILED " + job->action + asked + ": " + lastFailure_);
  } else {  // Fetch: send our file back to the asking computer, whose service reports arrival
    dropData();
    if (!SendJob(job->from, Job("Deliver", localId_, job->fromPath, job->toPath), job->fromPath, desc))
      Report(*job, "FAILED " + job->action + asked + ": " + lastFailure_);
  }
  return true;
}

void TransferService::Report(const SpoolJob& job, const std::string& result) {
  if (IsHere(job.from)) return;
  SpoolJob report = Job("Report", localId_, job.fromPath, job.toPath);
  report.result = result;
  SendJob(job.from, report, "", "report to [" + job.from + "]");
}

void TransferService::Done(const std::string& what, std::int64_t bytes) {
  log_.Write("DONE " + what + (bytes >= 0 ? ", " + std::to_string(bytes) + " bytes" : ""));
}

std::string TransferService::PeerPathProblem(const std::string& path) const {
  if (host::HostPath(path).empty()) return "no such drive: " + path;
  if (!host::ResolvesInsideADrive(path)) return "lies outside this computer's drives: " + path;
  const std::string root = share_.valid() ? share_.Root() : std::string{};
  if (!root.empty() && host::IsBelow(root, path) && !host::NoLinkBelow(root, path))
    return "passes through a link in the cluster share: " + path;
  return {};
}

void TransferService::SetAside(const std::string& path, const std::string& problem) {
  if (host::SetAside(path)) log_.Write("Set aside " + path + ": it " + problem);
  else log_.Write("Could not set aside " + path + " (it " + problem + ")");
}

bool TransferService::DeliverData(const std::string& data, const std::string& to, const std::string& what) {
  const std::string dataHost = host::HostPath(data);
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
  const std::string target = host::HostPath(to);
  if (target.empty()) return fail("no such drive: " + to);
  const std::string folder(host::DirectoryPart(to));
  if (!host::IsDirectory(folder)) return fail("target folder missing: " + folder);
  if (host::IsDirectory(to)) return fail("target is a folder: " + to);
  // The spool and the target usually share a file system: one rename and the file is there,
  // complete. Otherwise a streamed copy beside the target, renamed into place.
  if (std::rename(dataHost.c_str(), target.c_str()) == 0) {
    // Swapped for something else between the open and the move: take it back out.
    struct stat moved{};
    if (::lstat(target.c_str(), &moved) != 0 || !S_ISREG(moved.st_mode) || moved.st_ino != opened.st_ino ||
        moved.st_dev != opened.st_dev) {
      ::unlink(target.c_str());
      return Fail(what, "its data was replaced while being delivered"), false;
    }
    return true;
  }
  const int e = errno;
  if (e != EXDEV) return fail("cannot move into place: " + ErrnoText(e));
  errno = 0;
  if (!host::hostfs::CopyFromFd(file.fd(), target, true)) return fail("copy failed: " + ErrnoText(errno));
  (void)host::Remove(data);
  return true;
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
  for (const auto& e : *list) {
    if (e.isDir || now - e.mtimeSec < kStaleSeconds) continue;
    const bool orphanData = !e.hidden && e.name.size() > 4 && e.name.compare(e.name.size() - 4, 4, ".dat") == 0 &&
                            !jobs.count(e.name.substr(0, e.name.size() - 4));
    if (e.hidden || orphanData) {
      if (host::Remove(dir + "\\" + e.name)) log_.Write("Removed leftover " + dir + "\\" + e.name);
    }
  }
}

void TransferService::Fail(const std::string& what, const std::string& reason) {
  lastFailure_ = reason;
  log_.Write("FAILED " + what + ": " + reason);
}

}  // namespace qor::transfer
