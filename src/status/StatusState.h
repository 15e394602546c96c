#pragma once
// Everything the STATUS module keeps in memory between calls, in one object: the STATUS
// databank's path once located, the local ID cache and its switch, and the user interface that
// the size check talks to.
//
// Owner: the status module. There is one per process, made on first use and kept until the
// process ends; nothing outside src/status reaches into it. status::ResetForTests() calls
// Reset() (the installed user interface stays: its owner installs and removes it).
//
// Threads: the module may be used from any thread. Its state is reached only through Get(),
// with a StatusState::Guard held (asserted in debug builds); the lock is held for a state access
// only, never across a read or write of STATUS, nor while the size check waits for Mender or
// shows its message.
#include "host/ModuleLock.h"

#include <string>

namespace qor::status {

class StatusUi;

class StatusState {
 public:
  struct Guard : host::ModuleLock::Guard {
    Guard() : host::ModuleLock::Guard(Lock()) {}
  };
  // The calling thread must hold a Guard.
  static StatusState& Get();

  std::string statusPath;  // empty until LocateStatus
  bool localIdCache = false;
  std::string localId;
  StatusUi* ui = nullptr;  // nullptr: messages go to stderr

  void Reset() {
    StatusUi* keep = ui;
    *this = StatusState();
    ui = keep;
  }

 private:
  static host::ModuleLock& Lock();
};

}  // namespace qor::status
