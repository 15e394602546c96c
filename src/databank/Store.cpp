/*
 * Makes the process's one Store on first use and records which thread holds its recursive lock, so
 * that Get can assert that ownership in debug builds.
 */
#include "databank/Store.h"

#include <cassert>

namespace qor::databank {

Store& Store::Instance() {
  static Store store;
  return store;
}

Store& Store::Get() {
  Store& s = Instance();
  assert(s.owner_.load(std::memory_order_relaxed) == std::this_thread::get_id() &&
         "databank store used without holding its lock");
  return s;
}

void Store::Reset() {
  state = StoreState{};
  caches = StoreCaches{};
  probes = ProbeCache{};
  fault = FaultHook{};
  locks.clear();
}

StoreGuard::StoreGuard() {
  Store& s = Store::Instance();
  s.mutex_.lock();
  // Only the outermost guard on a thread records the owner; nested guards only raise the depth.
  if (s.depth_++ == 0) s.owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

StoreGuard::~StoreGuard() {
  Store& s = Store::Instance();
  if (--s.depth_ == 0) s.owner_.store(std::thread::id{}, std::memory_order_relaxed);
  s.mutex_.unlock();
}

}  // namespace qor::databank
