#include "databank/WriteLock.h"

#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/Store.h"
#include "databank/Swap.h"
#include "host/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::databank {

WriteLock::WriteLock(const std::string& name, const std::string& path, bool create) {
  Store& store = Store::Get();
  const FileProbe probe = FileProbe::Of(path);
  hostPath_ = probe.exists ? probe.hostPath : FileProbe::HostPathOf(path);
  swap_ = SwapPathFor(name, path);
  const std::string what = "Database " + Printable(name) + " lock";
  if (hostPath_.empty()) {
    result_ = Failure(host::Result::Code::Unavailable, what, path + " is on no drive of this computer");
    return;
  }
  if (auto it = store.locks.find(hostPath_); it != store.locks.end()) {
    ++it->second.depth;  // this operation is part of one that holds it already
    registered_ = true;
    return;
  }
  int fd = -1;
  std::string problem;
  // Where flock may not reach the other computers that share the databank's folder, a lock
  // file made beside it excludes them first; the flock then orders this machine's programs.
  std::unique_ptr<LockFile> across;
  const auto slash = hostPath_.rfind('/');
  if (host::IsRemoteFileSystem(slash == std::string::npos || slash == 0 ? hostPath_ : hostPath_.substr(0, slash)))
    across = std::make_unique<LockFile>(hostPath_);
  const bool got = WaitForLock(swap_, [&] {
    if (across && !across->TryTake()) {
      problem = across->problem();
      return !problem.empty();
    }
    if (fd < 0) {
      fd = ::open(hostPath_.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0), 0666);
      if (fd < 0) {
        if (errno == ENOENT && !create) missing_ = true;
        else problem = std::string("cannot open ") + path + " for writing: " + std::strerror(errno);
        return true;
      }
      struct stat st{};
      if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) problem = path + " is not a file";
      // Read-only is a promise to keep, even to a program that could write anyway.
      else if ((st.st_mode & 0222) == 0) problem = path + " is read-only";
      if (!problem.empty()) return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) return false;
    // Taken (or the file system has no locks: go on as the family's programs always did).
    // Replaced or removed by the holder we waited for: lock what is at the path now.
    struct stat a{}, b{};
    if (::fstat(fd, &a) == 0 && ::stat(hostPath_.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
      // A network client may still hold the length it saw before another computer's write:
      // appends go where the file ends now.
      if (across) host::RefreshAttributes(fd);
      return true;
    }
    ::close(fd);
    fd = -1;
    return false;
  });
  if (!problem.empty() || !got || missing_) {
    if (fd >= 0) ::close(fd);
    if (!problem.empty()) result_ = Failure(host::Result::Code::Unavailable, what, problem);
    else if (!got) result_ = Failure(host::Result::Code::Busy, what, path + " stayed locked by another program");
    return;
  }
  store.locks[hostPath_] = Store::HeldLock{fd, 1, std::move(across)};
  registered_ = true;
}

WriteLock::~WriteLock() {
  if (!registered_) return;
  auto& locks = Store::Get().locks;
  auto it = locks.find(hostPath_);
  if (it == locks.end() || --it->second.depth > 0) return;
  if (it->second.fd >= 0) ::close(it->second.fd);
  // The databank's writes are closed (and so on the file server) before other computers may
  // write again.
  if (it->second.across) it->second.across->Release();
  locks.erase(it);
}

int WriteLock::fd() const {
  if (!registered_) return -1;
  const auto& locks = Store::Get().locks;
  auto it = locks.find(hostPath_);
  return it == locks.end() ? -1 : it->second.fd;
}

void WriteLock::Replace(int fd) {
  auto it = Store::Get().locks.find(hostPath_);
  if (it == Store::Get().locks.end()) {
    if (fd >= 0) ::close(fd);
    return;
  }
  // The old file's lock ends here; the new file, locked since it was made, is the databank.
  if (it->second.fd >= 0) ::close(it->second.fd);
  it->second.fd = fd;
}

}  // namespace qor::databank
