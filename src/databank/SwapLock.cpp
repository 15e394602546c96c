#include "databank/SwapLock.h"

#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/SwapWait.h"
#include "host/FileOps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::db {
namespace {

// Something that is no swap file (a folder, say) sits at the swap path: no rewrite will ever
// take the lock, and waiting for it to go away would never end.
bool BlockedByOther(const std::string& swapHost) {
  struct stat st{};
  return ::lstat(swapHost.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// The temporary folder is gone or lies on a drive this computer lacks: no rename can ever
// make the swap file, and trying again would never end.
bool NoSwapFolder(const std::string& swapHost) {
  if (swapHost.empty()) return true;
  const auto slash = swapHost.rfind('/');
  const std::string dir = slash == std::string::npos || slash == 0 ? std::string("/") : swapHost.substr(0, slash);
  struct stat st{};
  return ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

}  // namespace

SwapLock::SwapLock(const std::string& name, const std::string& path) {
  // Each round takes the lock, finds the databank missing, fails for good, or sees another
  // program's rewrite come and go (progress by that program, or a time-out and recovery).
  for (;;) {
    swap_ = SwapWait::LockPathFor(name, path);
    SwapWait wait(name, path, swap_);
    wait.UntilFree();
    if (LogOn()) Log("Database [" + name + "] ==>> allocated swap [" + swap_ + "]");
    FileProbe db = FileProbe::Of(path);
    if (!db.exists) {
      // Missing while another program rewrites it? Its swap file then carries the name.
      if (SwapWait(name, path, SwapWait::LockPathFor(name, path)).Occupied()) continue;
      // Truly missing, or a rewrite came and went since the look above. Hold the lock with
      // an empty swap file of our own, then look again: only now is "missing" certain.
      const std::string placeholder = wait.swapHostPath();
      int fd = placeholder.empty() ? -1 : ::open(placeholder.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0) {
        if (errno == EEXIST && !BlockedByOther(placeholder)) continue;
        // No swap file can be made here (no temporary folder): go on unlocked, as the
        // family's programs always did for a databank that does not exist.
        state_ = State::DatabankMissing;
        return;
      }
      struct stat st{};
      const bool known = ::fstat(fd, &st) == 0;
      ::close(fd);
      swapHost_ = placeholder;
      dev_ = known ? st.st_dev : 0;
      ino_ = known ? st.st_ino : 0;
      if (FileProbe::Of(path).exists) {
        ::unlink(placeholder.c_str());
        continue;
      }
      state_ = State::DatabankMissing;
      return;
    }
    if (host::hostfs::Rename(db.hostPath, wait.swapHostPath())) {
      swapHost_ = wait.swapHostPath();
      // The file renamed, not the one probed above: another rewrite may have replaced the
      // databank in between. Nobody else renames onto the swap path while it exists.
      struct stat st{};
      if (::stat(swapHost_.c_str(), &st) == 0) {
        dev_ = st.st_dev;
        ino_ = st.st_ino;
      }
      state_ = State::Held;
      return;
    }
    // Another program renamed first, or the databank went away meanwhile (that program may
    // even be done already): look again.
    const int why = errno;
    if (wait.Occupied()) continue;
    if (BlockedByOther(wait.swapHostPath()) || NoSwapFolder(wait.swapHostPath())) break;
    if (why == EEXIST || why == ENOENT || !FileProbe::Of(path).exists) continue;
    state_ = State::Failed;
    return;
  }
}

SwapLock::~SwapLock() { Release(); }

void SwapLock::Release() {
  if (state_ == State::Failed) return;
  state_ = State::Failed;
  // A waiter that timed out may have recovered our swap file and another writer may hold the
  // path now: delete only the file this lock made.
  struct stat st{};
  if (::stat(swapHost_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(swapHost_.c_str());
}

}  // namespace qor::db
