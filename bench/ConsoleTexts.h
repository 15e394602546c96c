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
#include <string>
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
// read its queue would see the console hold texts back once the queue is full.
class Follower {
 public:
  explicit Follower(std::string path) : path_(std::move(path)) {}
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

 private:
  std::string path_;
};

struct Latency {
  double median = 0, p99 = 0, perSecond = 0;
};

inline double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * (v.size() - 1) + 0.5))];
}

// One text at a time from `input` (a console's queue) to program `app` on computer `to`,
// whose interface file is `target`: latency of each. Then all at once: texts per second.
inline Latency MeasureTexts(const std::string& input, const std::string& target, const std::string& to, int n, int base,
                            const std::string& app = "KELO") {
  Latency r;
  Follower f(target);
  std::vector<Clock::time_point> seen(static_cast<size_t>(base + 2 * n));
  std::vector<double> lat;
  for (int i = 0; i < n; ++i) {
    const int id = base + i;
    const auto t0 = Clock::now();
    AppendEntry(input, "SET SOURCE = A\r\nSENDTO [" + to + "] " + app + ":msg " + std::to_string(id));
    if (!WaitUntil([&] { f.Scan(seen); return seen[id] != Clock::time_point{}; }, 10)) {
      std::cerr << "text " << id << " never arrived\n";
      return r;
    }
    lat.push_back(Seconds(t0, seen[id]));
  }
  r.median = Percentile(lat, 0.5);
  r.p99 = Percentile(lat, 0.99);
  const auto t0 = Clock::now();
  for (int i = 0; i < n; ++i)
    AppendEntry(input, "SET SOURCE = A\r\nSENDTO [" + to + "] " + app + ":msg " + std::to_string(base + n + i));
  const int last = base + 2 * n - 1;
  if (WaitUntil([&] { f.Scan(seen); return seen[last] != Clock::time_point{}; }, 120))
    r.perSecond = n / Seconds(t0, seen[last]);
  return r;
}

}  // namespace qor::bench
