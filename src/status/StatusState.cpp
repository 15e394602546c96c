/*
 * Makes the module's state and its lock on first use; Get asserts in debug builds that the caller
 * holds the lock.
 */
#include "status/StatusState.h"

#include <cassert>

namespace qor::status {

host::ModuleLock& StatusState::Lock() {
  static host::ModuleLock lock;
  return lock;
}

StatusState& StatusState::Get() {
  static StatusState state;
  assert(Lock().HeldByThisThread() && "STATUS module state used without holding its lock");
  return state;
}

}  // namespace qor::status
