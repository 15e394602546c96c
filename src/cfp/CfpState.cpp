/*
 * Keeps one lock and one state per process, each made on first use; Get asserts that the lock is
 * held.
 */
#include "cfp/CfpState.h"

#include <cassert>

namespace qor::cfp {

host::ModuleLock& CfpState::Lock() {
  static host::ModuleLock lock;
  return lock;
}

CfpState& CfpState::Get() {
  static CfpState state;
  assert(Lock().HeldByThisThread() && "interface-file state used without holding its lock");
  return state;
}

}  // namespace qor::cfp
