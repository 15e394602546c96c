#pragma once
// The lock of one module's state object. A module keeps everything it remembers between calls
// in one object (its "state") and reaches it only while holding the state's lock; the lock is
// recursive because a module's operations call one another. Get() of a state asserts in debug
// builds that the calling thread holds the lock, so a path that forgot to take it fails in the
// tests instead of racing in the field.
//
// Lock order follows the build graph: a module may call into the modules below it while holding
// its own lock (cfp holds its lock while it asks the databank store), never into those above.
// So two threads can never wait for each other's module locks.
#include <atomic>
#include <mutex>
#include <thread>

namespace qor::host {

class ModuleLock {
 public:
  class Guard {
   public:
    explicit Guard(ModuleLock& lock) : lock_(lock) {
      lock_.mutex_.lock();
      if (lock_.depth_++ == 0) lock_.owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    ~Guard() {
      if (--lock_.depth_ == 0) lock_.owner_.store(std::thread::id{}, std::memory_order_relaxed);
      lock_.mutex_.unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    ModuleLock& lock_;
  };

  bool HeldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  std::recursive_mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;
};

// For objects that belong to one thread (a service's console or transfer service, run by its
// main loop): remembers the thread that made the object and asserts in debug builds that every
// later call comes from it.
class OwningThread {
 public:
  bool IsCurrent() const { return owner_ == std::this_thread::get_id(); }

 private:
  std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace qor::host
