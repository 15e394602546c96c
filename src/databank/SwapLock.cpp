#include "databank/SwapLock.h"

#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/SwapWait.h"
#include "host/FileOps.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qor::db {

SwapLock::SwapLock(const std::string& name, const std::string& path) {
  // A few rounds at most: each round either takes the lock, finds the databank missing, or
  // waits out another program's rewrite (bounded by the time-out).
  for (int round = 0; round < 1000; ++round) {
    swap_ = SwapWait::LockPathFor(name, path);
    SwapWait wait(name, path, swap_);
    wait.UntilFree();
    if (LogOn()) Log("Database [" + name + "] ==>> allocated swap [" + swap_ + "]");
    FileProbe db = FileProbe::Of(path);
    if (!db.exists) {
      // Missing while another program rewrites it? Its swap file then carries the name.
      if (SwapWait(name, path, SwapWait::LockPathFor(name, path)).Occupied()) continue;
      state_ = State::DatabankMissing;
      return;
    }
    if (host::hostfs::Rename(db.hostPath, wait.swapHostPath())) {
      swapHost_ = wait.swapHostPath();
      dev_ = db.dev;
      ino_ = db.ino;
      state_ = State::Held;
      return;
    }
    // Another program renamed first (or the databank went away meanwhile): look again.
    if (wait.Occupied() || !FileProbe::Of(path).exists) continue;
    state_ = State::Failed;
    return;
  }
  state_ = State::Failed;
}

SwapLock::~SwapLock() { Release(); }

void SwapLock::Release() {
  if (state_ != State::Held) return;
  state_ = State::Failed;
  // A waiter that timed out may have recovered our swap file and another writer may hold the
  // path now: delete only the file this lock made.
  struct stat st{};
  if (::stat(swapHost_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) ::unlink(swapHost_.c_str());
}

}  // namespace qor::db
