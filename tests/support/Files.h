#pragma once
// Reading what a test's programs wrote.
#include <atomic>
#include <string>
#include <thread>

namespace qor::test {

// A whole host file, "" when missing (logs and files other processes write).
std::string ReadHostFile(const std::string& path);
// Fills a host folder with n small files, "file000001.txt" and on, each holding 8 bytes.
void MakeNumberedFiles(const std::string& hostDir, int n);

// A named pipe at a host path, watched: should anyone open it to read and wait there for a
// writer, the watch opens it to write, which lets the reader go (it reads an empty file), and
// counts it. A test that must never wait on the pipe checks that nobody did.
class PipeWatch {
 public:
  explicit PipeWatch(std::string hostPath);
  ~PipeWatch();
  PipeWatch(const PipeWatch&) = delete;
  PipeWatch& operator=(const PipeWatch&) = delete;
  bool made() const { return made_; }
  // How many times a reader was found waiting on the pipe.
  int waitedOn() const { return waited_.load(); }

 private:
  std::string path_;
  bool made_ = false;
  std::atomic<int> waited_{0};
  std::jthread thread_;
};

}  // namespace qor::test
