#pragma once
// Console texts timed from outside: entries appended to a console's input queue, and the
// moment each "msg <n>" text shows up in the interface file of the program it was sent to.
// Shared by the benchmarks that compare a text to another computer with one to this computer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <utility>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qor::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

inline bool WaitUntil(const std::function<bool()>& cond, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return cond();
}

// Appends as the family's writers do: under the queue's lock, to the file that is the queue
// once the lock is held. The console takes entries by writing the rest anew and putting it in
// the queue's place; an append to the file it replaced would be lost.
inline void AppendEntry(const std::string& path, const std::string& body) {
  const std::string e = "--- Entry by CFP Default on 12-12-2026 21:00:00.5\r\n" + body + "\r\n";
  for (int round = 0; round < 1000; ++round) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0) break;
    struct stat held {}, now {};
    if (::flock(fd, LOCK_EX) == 0 && (::fstat(fd, &held) != 0 || ::stat(path.c_str(), &now) != 0 ||
                                      held.st_dev != now.st_dev || held.st_ino != now.st_ino)) {
      ::close(fd);  // replaced while waiting for the lock: the new file is the queue
      continue;
    }
    const bool written = ::write(fd, e.data(), e.size()) == static_cast<ssize_t>(e.size());
    ::close(fd);
    if (written) return;
    break;
  }
  std::perror("append");
}

// Takes what arrived in an interface file, as its reading program would (the family's writers
// and readers lock the file), and notes when each "msg <n>" line arrives. A program that never
// read its queue would see the console hold texts back once the queue is full. It is woken by
// the file's changes (inotify), as a reading program is, rather than looking every so often:
// a fixed look interval would add up to its length to every text, and weigh more on the
// faster of two paths it compares.
class Follower {
 public:
  explicit Follower(std::string path) : path_(std::move(path)) {
    const size_t slash = path_.rfind('/');
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0 &&
        ::inotify_add_watch(fd_, path_.substr(0, slash).c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~Follower() {
    if (fd_ >= 0) ::close(fd_);
  }
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;

  void Scan(std::vector<Clock::time_point>& seen) {
    const int fd = ::open(path_.c_str(), O_RDWR);
    if (fd < 0) return;
    std::string chunk;
    if (::flock(fd, LOCK_EX) == 0) {
      char buf[1 << 16];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) chunk.append(buf, static_cast<size_t>(n));
      if (!chunk.empty() && ::ftruncate(fd, 0) != 0) std::perror("truncate");
    }
    ::close(fd);
    const auto now = Clock::now();
    size_t pos = 0;
    while ((pos = chunk.find("msg ", pos)) != std::string::npos) {
      const long n = std::strtol(chunk.c_str() + pos + 4, nullptr, 10);
      if (n >= 0 && n < static_cast<long>(seen.size()) && seen[n] == Clock::time_point{}) seen[n] = now;
      pos += 4;
    }
  }

  // Waits until text id has arrived, or seconds have passed; false then.
  bool WaitFor(int id, std::vector<Clock::time_point>& seen, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      // Changes reported before this look (the follower's own truncation among them) are
      // seen by it; a change after it ends the wait below.
      Drain();
      Scan(seen);
      if (seen[id] != Clock::time_point{}) return true;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return false;
      if (fd_ < 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      pollfd p{fd_, POLLIN, 0};
      // The bound only guards against a change the watch missed.
      (void)::poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
    }
  }

 private:
  void Drain() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buf[4096];
    while (::read(fd_, buf, sizeof buf) > 0) {
    }
  }
  std::string path_;
  int fd_ = -1;
};

struct Latency {
  double median = 0, p99 = 0, perSecond = 0;
};

inline double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}

// Where texts go: program app's interface file `target` on computer `to`.
struct TextPath {
  std::string target, to;
};

// Latency of n texts, one at a time, from `input` (a console's queue) along each of two paths,
// taking turns: the machine's load, which changes from second to second, weighs on both alike.
// Then, path by path, n texts all at once: texts per second.
inline std::pair<Latency, Latency> MeasureTexts(const std::string& input, const TextPath& first, const TextPath& second,
                                                int n, const std::string& app = "KELO") {
  std::pair<Latency, Latency> r;
  Follower followers[2] = {Follower(first.target), Follower(second.target)};
  const TextPath* paths[2] = {&first, &second};
  std::vector<Clock::time_point> seen(static_cast<size_t>(4 * n));
  std::vector<double> lat[2];
  auto send = [&](int path, int id) {
    AppendEntry(input, "SET SOURCE = A\r\nSENDTO [" + paths[path]->to + "] " + app + ":msg " + std::to_string(id));
  };
  for (int i = 0; i < 2 * n; ++i) {
    const int path = i % 2;
    const auto t0 = Clock::now();
    send(path, i);
    if (!followers[path].WaitFor(i, seen, 10)) {
      std::cerr << "text " << i << " never arrived\n";
      return r;
    }
    lat[path].push_back(Seconds(t0, seen[i]));
  }
  Latency* out[2] = {&r.first, &r.second};
  for (int path = 0; path < 2; ++path) {
    out[path]->median = Percentile(lat[path], 0.5);
    out[path]->p99 = Percentile(lat[path], 0.99);
    const int base = 2 * n + path * n, last = base + n - 1;
    const auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) send(path, base + i);
    if (followers[path].WaitFor(last, seen, 120)) out[path]->perSecond = n / Seconds(t0, seen[last]);
  }
  return r;
}

}  // namespace qor::bench
