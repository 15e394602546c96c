#include "databank/LockFile.h"

#include "databank/IoLog.h"
#include "host/Clock.h"
#include "host/Environment.h"
#include "host/FileSystem.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qor::databank {
namespace {

std::string ReadSmall(const std::string& path, std::size_t max) {
  std::string out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return out;
  out.resize(max);
  const ssize_t n = ::pread(fd, out.data(), max, 0);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  ::close(fd);
  return out;
}

std::string FirstLine(const std::string& path) {
  std::string s = ReadSmall(path, 64);
  if (const auto nl = s.find('\n'); nl != std::string::npos) s.resize(nl);
  return s;
}

// This boot of this machine, in this process namespace: a process number means the same
// process only where all three agree (containers share the boot, not the numbers).
const std::string& Machine() {
  static const std::string id = [] {
    std::string boot = FirstLine("/proc/sys/kernel/random/boot_id");
    char ns[128] = {};
    const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
    std::string out = (boot.empty() ? std::string("noboot") : boot) + "/" + (n > 0 ? std::string(ns, n) : "nons");
    for (char& c : out)
      if (c == ' ' || c == '\r' || c == '\n') c = '_';
    return out;
  }();
  return id;
}

// When the process started, in clock ticks since boot (field 22 of its stat); "" if unknown.
std::string StartOf(long pid) {
  const std::string stat = ReadSmall("/proc/" + std::to_string(pid) + "/stat", 1024);
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream in(stat.substr(close + 1));
  std::string field;
  // After the name come state (field 3) ... starttime (field 22).
  for (int i = 3; i <= 22; ++i)
    if (!(in >> field)) return {};
  return field;
}

std::string Word(std::string s) {
  for (char& c : s)
    if (c == ' ' || c == '\r' || c == '\n' || c == '\t') c = '_';
  return s.empty() ? std::string("-") : s;
}

}  // namespace

LockFile::LockFile(const std::string& databankHostPath) {
  const auto slash = databankHostPath.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : databankHostPath.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? databankHostPath : databankHostPath.substr(slash + 1);
  path_ = dir + "." + base + ".lock";
  std::random_device rd;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x%08x", rd(), rd());
  token_ = buf;
}

LockFile::~LockFile() { Release(); }

std::string LockFile::Line(long long beatMs) const {
  char beat[32];
  std::snprintf(beat, sizeof beat, "%020lld", beatMs);
  static const std::string me = Machine() + " " + Word(host::HostName()) + " " + std::to_string(::getpid()) + " " +
                                Word(StartOf(::getpid()));
  return "QOR LOCK " + me + " " + beat + " " + token_ + "\n";
}

bool LockFile::IsStale(const std::string& text, long long fileAgeSeconds) {
  std::istringstream in(text);
  std::string q, l, machine, host, pid, start, beat, token;
  if (!(in >> q >> l >> machine >> host >> pid >> start >> beat >> token) || q != "QOR" || l != "LOCK") {
    // Made and not written yet, or by something else: only its age can tell.
    return fileAgeSeconds > kStaleSeconds;
  }
  if (machine == Machine()) {
    char* end = nullptr;
    const long p = std::strtol(pid.c_str(), &end, 10);
    if (end == pid.c_str() || *end || p <= 0) return fileAgeSeconds > kStaleSeconds;
    const bool there = ::kill(static_cast<pid_t>(p), 0) == 0 || errno == EPERM;
    return !there || StartOf(p) != start;
  }
  char* end = nullptr;
  const long long b = std::strtoll(beat.c_str(), &end, 10);
  if (end == beat.c_str() || *end) return fileAgeSeconds > kStaleSeconds;
  return host::EpochMilliseconds() - b > kStaleSeconds * 1000LL;
}

bool LockFile::TryTake() {
  if (fd_ >= 0) return true;
  problem_.clear();
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd >= 0) {
    fd_ = fd;
    const std::string line = Line(host::EpochMilliseconds());
    if (::pwrite(fd_, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size())) (void)::fdatasync(fd_);
    stop_ = false;
    beat_ = std::thread([this] { Beat(); });
    return true;
  }
  const int why = errno;
  // SFTP has no word for "exists": sshfs reports a refused exclusive creation as EPERM.
  if (why != EEXIST && why != EPERM) {
    problem_ = "cannot make the lock file " + path_ + ": " + std::strerror(why);
    return false;
  }
  // Someone holds it, or held it. Opening it by name also makes a network client look again,
  // so that a lock file removed meanwhile is seen gone at the next attempt.
  const int rd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (rd < 0) {
    // Refused though nothing is there, again and again: not a holder but the folder.
    if (why == EPERM && errno == ENOENT && ++refusedUnheld_ >= 100)
      problem_ = "cannot make the lock file " + path_ + ": " + std::strerror(why);
    return false;
  }
  refusedUnheld_ = 0;
  host::RefreshAttributes(rd);
  struct stat st{};
  std::string text(512, '\0');
  const ssize_t n = ::pread(rd, text.data(), text.size(), 0);
  const bool regular = ::fstat(rd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(rd);
  if (!regular) {
    problem_ = path_ + " is not a lock file";
    return false;
  }
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  if (IsStale(text, static_cast<long long>(std::time(nullptr)) - static_cast<long long>(st.st_mtime))) BreakStale(text);
  return false;
}

void LockFile::BreakStale(const std::string& judged) {
  // Moved aside under a name of this attempt's own, so that only the file judged is removed.
  const std::string moved = path_ + "." + token_ + ".stale";
  if (::rename(path_.c_str(), moved.c_str()) != 0) return;
  const std::string now = ReadSmall(moved, 512);
  if (now != judged) {
    // Another program took the lock after the stale one went: give it back its file.
    if (::link(moved.c_str(), path_.c_str()) != 0)
      WriteDatabankLog("!!! Lock [" + path_ + "] moved from a live holder and taken meanwhile by another");
  } else {
    WriteDatabankLog("!!! Lock [" + path_ + "] of a writer that is gone removed: [" + Printable(judged.substr(0, judged.find('\n'))) + "]");
  }
  (void)::unlink(moved.c_str());
}

void LockFile::Beat() {
  std::unique_lock lk(m_);
  while (!cv_.wait_for(lk, std::chrono::seconds(1), [this] { return stop_; })) {
    const std::string line = Line(host::EpochMilliseconds());
    (void)::pwrite(fd_, line.data(), line.size(), 0);
  }
}

void LockFile::Release() {
  if (fd_ < 0) return;
  {
    std::lock_guard lk(m_);
    stop_ = true;
  }
  cv_.notify_all();
  if (beat_.joinable()) beat_.join();
  // Only while it still names this holder: had it been taken for stale and taken over, the
  // file is another program's now.
  if (ReadSmall(path_, 512).find(" " + token_ + "\n") != std::string::npos) (void)::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

}  // namespace qor::databank
