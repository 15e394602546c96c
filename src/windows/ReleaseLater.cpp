/*
 * Destroys handed-over objects on one background thread. Add queues a reference and starts the
 * thread at the first one. Run drops the queued references one at a time. The destructor runs when
 * the program's statics are destroyed, and it lets the thread empty the queue before joining it.
 */
#include "windows/ReleaseLater.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qor::windows {
namespace {

// One thread for the whole program, started at the first release.
class Releaser {
 public:
  ~Releaser() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
  }

  void Add(std::shared_ptr<void> thing) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(thing));
      if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      // The thread returns only when ending_ is set and nothing is queued, so things queued before
      // the end are still destroyed.
      if (queue_.empty()) return;
      std::shared_ptr<void> next = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      // The destruction runs with the mutex released, so Add never waits for it.
      next.reset();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<void>> queue_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace

void ReleaseOnItsOwnThread(std::shared_ptr<void> thing) {
  // The releaser is built at the first call, even when thing is null.
  static Releaser releaser;
  if (thing) releaser.Add(std::move(thing));
}

}  // namespace qor::windows
