#pragma once
// Everything the databank store keeps in memory, in one object: its directories, name memory
// and switches, the five caches of answers, the host paths the probe remembers, and the
// test-only crash point.
//
// Owner: the store module. There is one Store per process; it is made on first use and lives
// until the process ends. Nothing outside src/databank reaches into it; tests start afresh
// with databank::ResetForTests(), which calls Reset().
//
// Threads: the store may be used from any thread. Every public operation (Databank.h) holds
// the store's lock for its whole run, so one operation sees and leaves the state whole; the
// lock is recursive because operations call one another (Query removes an empty entry through
// Set). Internal code reaches the state only through Store::Get(), which asserts in debug
// builds that the calling thread holds the lock. A thread that waits for another program's
// lock on a databank (at most the time-out) keeps other threads of its process waiting too.
#include "databank/FileProbe.h"
#include "databank/LockFile.h"
#include "databank/StoreCaches.h"
#include "databank/StoreState.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

namespace qor::databank {

class Store {
 public:
  // The process's store; the calling thread must hold a StoreGuard.
  static Store& Get();

  StoreState state;
  StoreCaches caches;
  ProbeCache probes;
  // The writers' locks this process holds (WriteLock.h), by host path: an operation made of
  // several writes holds its lock across them.
  struct HeldLock {
    int fd = -1;
    int depth = 0;
    // On a file system whose flock may not reach other computers, the lock file beside the
    // databank as well (LockFile.h).
    std::unique_ptr<LockFile> across;
  };
  std::unordered_map<std::string, HeldLock> locks;
  struct FaultHook {
    bool read = false;
    std::string step;
  } fault;

  // A fresh process: every field as it was at start.
  void Reset();

 private:
  friend class StoreGuard;
  static Store& Instance();
  std::recursive_mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  int depth_ = 0;
};

// Holds the store's lock for one operation (recursively).
class StoreGuard {
 public:
  StoreGuard();
  ~StoreGuard();
  StoreGuard(const StoreGuard&) = delete;
  StoreGuard& operator=(const StoreGuard&) = delete;
};

}  // namespace qor::databank
