#pragma once
// The lock of a whole-file rewrite: the databank renamed to its swap path. The rename itself
// is the lock (it never replaces an existing file), so two programs can never both hold it;
// the lock ends when the swap file is deleted.
#include <string>
#include <sys/types.h>

namespace qor::db {

class SwapLock {
 public:
  enum class State {
    Held,             // the databank now lies at swapPath(); the caller writes a new one
    DatabankMissing,  // no databank: an empty swap file holds the lock while it is made
    Failed,           // the databank is there but could not be renamed
  };

  // Waits (time-out and recovery as for every swap wait) and takes the lock.
  SwapLock(const std::string& name, const std::string& path);
  ~SwapLock();
  SwapLock(const SwapLock&) = delete;
  SwapLock& operator=(const SwapLock&) = delete;

  State state() const { return state_; }
  const std::string& swapPath() const { return swap_; }
  // Deletes the swap file, if it is still the one this lock made.
  void Release();
  // Leaves the swap file where it is (its entries are not safe elsewhere): the next writer
  // recovers them after the time-out.
  void Abandon() { state_ = State::Failed; }

 private:
  State state_ = State::Failed;
  std::string swap_;
  std::string swapHost_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

}  // namespace qor::db
