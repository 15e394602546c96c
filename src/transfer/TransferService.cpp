#include "transfer/TransferService.h"

#include "databank/Databank.h"
#include "host/FileOps.h"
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
// writer that opened the file just before it was moved aside finishes its entry first.
std::optional<std::string> ReadLocked(const std::string& winPath) {
  const std::string p = host::HostPath(winPath);
  const int fd = p.empty() ? -1 : ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  ::flock(fd, LOCK_SH);
  std::string out;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      errno = e;
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

std::string TakenPrefix(const std::string& name) { return "." + name + ".oska."; }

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
      // Still being worked on by another service of this computer: not ours to resume.
      const long pid = std::strtol(e.name.c_str() + tag + 6, nullptr, 10);
      if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) == 0) continue;
      names.push_back(e.name);
    }
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
      const std::string taken = dir + "\\" + n;
      auto text = host::ReadWhole(taken);
      if (host::Remove(taken) && text) {
        log_.Write("Resuming message file taken before: " + n);
        for (const auto& r : TransferRequest::ParseMessageFile(*text)) Carry(r);
      }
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
  auto text = ReadLocked(taken);
  const int e = errno;
  if (!host::Remove(taken)) log_.Write("Could not remove " + taken);
  if (!text) {
    Fail("message file " + path, "unreadable: " + ErrnoText(e));
    return true;
  }
  const auto requests = TransferRequest::ParseMessageFile(*text);
  if (requests.empty()) log_.Write("Message file " + name + " held no request");
  for (const auto& r : requests) Carry(r);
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
  SendJob(r.toName, SpoolJob{"Deliver", localId_, "", r.toPath}, r.fromPath, what);
}

void TransferService::Download(const TransferRequest& r) {
  const std::string what = "download " + r.Describe();
  if (r.fromPath.empty() || r.toPath.empty()) return Fail(what, "FromPath or ToPath missing");
  if (IsHere(r.fromName)) {
    CopyHere(r.fromPath, r.toPath, what);
    return;
  }
  SendJob(r.fromName, SpoolJob{"Fetch", localId_, r.fromPath, r.toPath}, "", what);
}

void TransferService::Delete(const TransferRequest& r) {
  const std::string what = "delete " + r.Describe();
  if (r.toPath.empty()) return Fail(what, "ToPath missing");
  if (!r.hasToName || IsHere(r.toName)) {
    DeleteHere(r.toPath, what);
    return;
  }
  SendJob(r.toName, SpoolJob{"Delete", localId_, "", r.toPath}, "", what);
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
  return true;
}

bool TransferService::DeleteHere(const std::string& path, const std::string& what) {
  const auto st = host::Stat(path);
  if (!st) return Fail(what, "no such file: " + path), false;
  if (st->isDir) return Fail(what, "is a folder, not deleted: " + path), false;
  errno = 0;
  if (!host::Remove(path)) return Fail(what, "delete failed: " + ErrnoText(errno)), false;
  return true;
}

bool TransferService::SendJob(const std::string& computer, const SpoolJob& job, const std::string& dataFrom,
                              const std::string& what) {
  if (!share_.valid()) return Fail(what, "no cluster share"), false;
  if (!share_.IsMember(computer)) return Fail(what, "computer [" + computer + "] is not in the cluster"), false;
  if (!share_.IsMember(job.from)) return Fail(what, "this computer [" + job.from + "] is not in the cluster"), false;
  const std::string dir = share_.SpoolDir(computer);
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
  return true;
}

int TransferService::PollSpool() {
  if (!share_.valid() || localId_.empty()) return 0;
  const std::string dir = share_.SpoolDir(localId_);
  if (dir.empty()) return 0;
  int taken = 0;
  for (const auto& name : cluster::ClusterShare::Pending(dir, ".job"))
    if (RunJob(dir, name)) ++taken;
  return taken;
}

bool TransferService::RunJob(const std::string& dir, const std::string& name) {
  const std::string jobPath = dir + "\\" + name;
  const std::string data = dir + "\\" + name.substr(0, name.size() - 4) + ".dat";
  auto text = host::ReadWhole(jobPath);
  if (!host::Remove(jobPath)) return false;  // taken by another service of this computer
  const auto job = text ? SpoolJob::Parse(*text) : std::nullopt;
  const std::string what = "spool job " + name;
  auto dropData = [&] {
    if (host::hostfs::Exists(host::HostPath(data))) (void)host::Remove(data);
  };
  if (!job) {
    dropData();
    Fail(what, text ? "not a job" : "unreadable");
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
  if (job->action == "Deliver") {
    DeliverData(data, job->toPath, desc);
  } else if (job->action == "Delete") {
    dropData();
    DeleteHere(job->toPath, desc);
  } else {  // Fetch: send our file back to the asking computer
    dropData();
    SendJob(job->from, SpoolJob{"Deliver", localId_, "", job->toPath}, job->fromPath, desc);
  }
  return true;
}

bool TransferService::DeliverData(const std::string& data, const std::string& to, const std::string& what) {
  const std::string dataHost = host::HostPath(data);
  if (!host::hostfs::Exists(dataHost)) return Fail(what, "its data is missing from the spool"), false;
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
  if (std::rename(dataHost.c_str(), target.c_str()) == 0) return true;
  const int e = errno;
  if (e != EXDEV) return fail("cannot move into place: " + ErrnoText(e));
  errno = 0;
  if (!host::Copy(data, to, true)) return fail("copy failed: " + ErrnoText(errno));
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
  log_.Write("FAILED " + what + ": " + reason);
}

}  // namespace qor::transfer
