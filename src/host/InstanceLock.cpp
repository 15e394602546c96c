/*
 * Takes an exclusive flock on "<appName>.lock" in the program's directory without waiting, and
 * keeps the descriptor open for as long as the InstanceLock lives. Moving hands the descriptor
 * over, and closing it in the destructor or on move-assignment releases the lock. HeldElsewhere
 * probes the same lock by trying to take it and closing at once.
 */
#include "host/InstanceLock.h"

#include "host/Environment.h"
#include "host/Prefix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qor::host {
namespace {

int OpenLockFile(const std::string& appName) {
  const std::string p = HostPath(ProgramDirOf(appName) + "\\" + appName + ".lock");
  if (p.empty()) return -1;
  // O_NOFOLLOW refuses a symbolic link as the lock file; only the lock matters, not the file's
  // contents.
  return ::open(p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
}

}  // namespace

std::optional<InstanceLock> InstanceLock::Take(const std::string& appName) {
  const int fd = OpenLockFile(appName);
  if (fd < 0) return std::nullopt;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return InstanceLock(fd);
}

bool InstanceLock::HeldElsewhere(const std::string& appName) {
  const int fd = OpenLockFile(appName);
  if (fd < 0) return false;
  // flock conflicts between separate opens, so this also reports true while this same process
  // holds the lock through Take.
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

InstanceLock::InstanceLock(InstanceLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

InstanceLock& InstanceLock::operator=(InstanceLock&& o) noexcept {
  if (this != &o) {
    // Closing the old descriptor releases the lock it held.
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace qor::host
