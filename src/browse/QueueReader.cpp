#include "browse/QueueReader.h"

#include "host/ChangeWatcher.h"

#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace qor::browse {
namespace {

void Ring(int fd) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = ::write(fd, &one, sizeof one);
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

QueueReader::QueueReader(Take take, std::string watchHostPath, int idleMs)
    : take_(std::move(take)), watchHostPath_(std::move(watchHostPath)), idleMs_(idleMs > 0 ? idleMs : 1000) {}

QueueReader::~QueueReader() {
  Stop();
  CloseFd(readyFd_);
  CloseFd(stopFd_);
}

bool QueueReader::Start() {
  if (thread_.joinable() || stopping_) return false;
  readyFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  stopFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (readyFd_ < 0 || stopFd_ < 0) {
    CloseFd(readyFd_);
    CloseFd(stopFd_);
    return false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void QueueReader::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  popped_.notify_all();
  Ring(stopFd_);
  thread_.join();
}

std::optional<messaging::Received> QueueReader::Pop() {
  std::optional<messaging::Received> r;
  bool ranEmpty = false;
  {
    std::lock_guard lock(mutex_);
    if (buffer_.empty()) return r;
    r = std::move(buffer_.front());
    buffer_.pop_front();
    ranEmpty = buffer_.empty();
  }
  if (ranEmpty) popped_.notify_one();
  return r;
}

void QueueReader::DrainReady() {
  if (readyFd_ < 0) return;
  std::uint64_t count = 0;
  [[maybe_unused]] const auto n = ::read(readyFd_, &count, sizeof count);
}

void QueueReader::Run() {
  // Made here: a watcher belongs to the thread that made it.
  host::ChangeWatcher changed;
  if (!watchHostPath_.empty()) (void)changed.WatchFile(watchHostPath_);
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      popped_.wait(lock, [this] { return stopping_ || buffer_.empty(); });
      if (stopping_) return;
    }
    std::vector<messaging::Received> batch = take_();
    if (!batch.empty()) {
      {
        std::lock_guard lock(mutex_);
        for (auto& r : batch) buffer_.push_back(std::move(r));
      }
      Ring(readyFd_);
      continue;  // more may have come meanwhile: looked for as soon as this batch is popped
    }
    // Nothing waited. A change that came since the take leaves the watcher readable, so the
    // pause ends at once and none is missed.
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {changed.Descriptor(), POLLIN, 0}};
    if (::poll(fds, 2, idleMs_) > 0 && (fds[1].revents & POLLIN)) (void)changed.Drain();
  }
}

}  // namespace qor::browse
