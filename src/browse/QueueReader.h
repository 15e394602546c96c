#pragma once
// Takes this program's messages off its input queue on a thread of its own, a batch at a time,
// into a buffer that the receiver pops on its thread in the order they came. Reading, parsing
// and cutting a queue of several megabytes (and logging every entry taken) then never holds up
// the window; only applying the messages does, and that the receiver loop spreads over ticks.
//
// The next batch is taken once the receiver has popped the last one: what is held in memory,
// and lost if the program ends before handling it, is at most one batch, as when the receiver
// took its batches itself.
//
// Threads: the reader's thread calls the take function and nothing else of the caller's;
// every public operation belongs to the thread that made the reader.
#include "messaging/Messaging.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qor::browse {

class QueueReader {
 public:
  // One take of what waits in the queue, oldest first; empty when nothing does.
  using Take = std::function<std::vector<messaging::Received>()>;

  // watchHostPath: the queue's file on this machine, whose changes wake the reader at once
  // (empty: none); idleMs: how long the reader waits for a change before it looks anyway
  // (the Pulse; 1,000 ms when it is not positive).
  QueueReader(Take take, std::string watchHostPath, int idleMs);
  ~QueueReader();
  QueueReader(const QueueReader&) = delete;
  QueueReader& operator=(const QueueReader&) = delete;

  // Starts the thread; false when it cannot run (no descriptors left), and nothing is taken.
  bool Start();
  // Ends the thread once a take under way is done; what it took stays to be popped. Waits
  // for no pause: a waiting reader is woken.
  void Stop();
  bool Running() const { return thread_.joinable(); }

  // The next message taken, nullopt when the buffer is empty.
  std::optional<messaging::Received> Pop();
  // Readable once a batch came into the buffer, for an event loop that ticks the receiver;
  // DrainReady() after it became readable. -1 when the reader could not start.
  int ReadyDescriptor() const { return readyFd_; }
  void DrainReady();

 private:
  void Run();

  Take take_;
  std::string watchHostPath_;
  int idleMs_;
  int readyFd_ = -1;  // counts batches the receiver was not yet told of
  int stopFd_ = -1;   // cuts the reader's pause short
  std::mutex mutex_;
  std::condition_variable popped_;  // the buffer ran empty, or a stop was asked
  std::deque<messaging::Received> buffer_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qor::browse
