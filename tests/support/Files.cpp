/*
 * Gives tests access to host files. ReadHostFile reads a file whole, and MakeNumberedFiles fills a
 * folder with zero-padded numbered files. PipeWatch makes a FIFO and, on its own thread, keeps
 * trying to open it for writing so that any reader blocked on it is released and counted.
 */
#include "support/Files.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::test {

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void MakeNumberedFiles(const std::string& hostDir, int n) {
  for (int i = 1; i <= n; ++i) {
    char name[64];
    // %06d pads to six digits, so the names sort in numeric order; each file holds the first 8
    // bytes of its own name.
    std::snprintf(name, sizeof name, "/file%06d.txt", i);
    const std::string p = hostDir + name;
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      (void)!::write(fd, name, 8);
      ::close(fd);
    }
  }
}

PipeWatch::PipeWatch(std::string hostPath) : path_(std::move(hostPath)) {
  // If mkfifo fails, made_ stays false and no watch thread is started.
  made_ = ::mkfifo(path_.c_str(), 0644) == 0;
  if (!made_) return;
  thread_ = std::jthread([this](std::stop_token stop) {
    while (!stop.stop_requested()) {
      // Opening to write without waiting succeeds only while a reader has the pipe open.
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        ++waited_;
        ::close(fd);
      }
      // The thread polls every 20 ms until the destructor asks it to stop and joins it.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

PipeWatch::~PipeWatch() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

}  // namespace qor::test
