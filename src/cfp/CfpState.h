#pragma once
// Everything the interface-file module keeps in memory between calls, in one object: the
// interface temporary directory (this module's own copy of FileLoc "Temporary path"), the
// remembered last name resolution, the log switch and the test-only rewrite hook.
//
// Owner: the cfp module. There is one per process, made on first use and kept until the
// process ends; nothing outside src/cfp reaches into it. cfp::ResetForTests() calls Reset().
//
// Threads: the module may be used from any thread. Its state is reached only through Get(),
// with a CfpState::Guard held (asserted in debug builds); the lock is held for a state access,
// and across the start-up step that reads and writes the locator, never across a queue's
// reading or writing. Queue files themselves are ordered between threads as between programs:
// by the lock on the file.
#include "host/ModuleLock.h"

#include <functional>
#include <set>
#include <string>

namespace qor::cfp {

class CfpState {
 public:
  struct Guard : host::ModuleLock::Guard {
    Guard() : host::ModuleLock::Guard(Lock()) {}
  };
  // The calling thread must hold a Guard.
  static CfpState& Get();

  std::string tempDir;  // empty until InitInterfaceFiles
  bool initialising = false;
  bool resolvedOnce = false;
  std::string previousName;
  std::string previousResult;
  bool logOn = false;  // CFP log lines are written only while on (off at load)
  std::function<void(const std::string&)> rewriteHook;
  std::set<std::string> sweptQueues;  // queues whose left-over swap files this run removed

  void Reset() { *this = CfpState(); }

 private:
  static host::ModuleLock& Lock();
};

}  // namespace qor::cfp
