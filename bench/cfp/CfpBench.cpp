// bench_cfp: the cost of an interface-file queue against the floor of one open-append-close of
// a 60-byte line, all measured in this run. Prints ratios.
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Clock.h"
#include "host/Environment.h"
#include "host/File.h"
#include "host/FileOps.h"
#include "host/Prefix.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qor;

namespace {

const std::string kQueue = "C:\\bench\\queue.POF";

double Now() { return host::MonotonicSeconds(); }

std::string Text(int i) {
  char b[32];
  std::snprintf(b, sizeof b, "msg %05d", i);
  return b;
}

// Floor: one open-append-close of a 60-byte line, straight to the kernel.
double FloorPerLine(const std::string& hostPath, int n) {
  const std::string line(58, 'x');
  const std::string bytes = line + "\r\n";
  const double t0 = Now();
  for (int i = 0; i < n; ++i) {
    const int fd = ::open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    ::close(fd);
  }
  return (Now() - t0) / n;
}

double WritePerEntry(int n) {
  const double t0 = Now();
  for (int i = 0; i < n; ++i) {
    std::string path = kQueue;
    (void)cfp::WriteEntry(path, Text(i));
  }
  return (Now() - t0) / n;
}

struct Drain {
  double read = 0, del = 0;
  int entries = 0;
};

Drain DrainQueue() {
  Drain d;
  for (;;) {
    std::string path = kQueue;
    const double t0 = Now();
    const std::string text = cfp::ReadTopEntry(path);
    const double t1 = Now();
    if (text.empty()) break;
    cfp::DeleteTopEntry(path);
    d.del += Now() - t1;
    d.read += t1 - t0;
    ++d.entries;
  }
  if (d.entries == 0) std::abort();
  d.read /= d.entries;
  d.del /= d.entries;
  return d;
}

// The top-entry delete as a line-by-line copy: one write per line. The reference for the cost
// of the block copy at the same queue length.
double LineByLineDelete(int repeats) {
  const std::string hostPath = host::HostPath(kQueue);
  const std::string copy = hostPath + ".copy";
  std::vector<double> calls;
  for (int r = 0; r < repeats; ++r) {
    const double t0 = Now();
    auto in = host::File::OpenHost(hostPath, host::File::Mode::Read);
    auto out = host::File::OpenHost(copy, host::File::Mode::Create);
    host::LineReader reader(*in);
    std::string line;
    int headers = 0;
    while (reader.Next(line)) {
      if (line.compare(0, 3, "---") == 0) ++headers;
      if (headers >= 2 && !out->Write(line + "\r\n")) std::abort();
    }
    calls.push_back(Now() - t0);
  }
  std::nth_element(calls.begin(), calls.begin() + repeats / 2, calls.end());
  const double each = calls[repeats / 2];
  (void)host::hostfs::Rename(copy, copy + ".done");
  std::filesystem::remove(copy + ".done");
  return each;
}

// Cost of one delete at a given queue length (median of the calls): the queue is refilled to
// that length after each delete.
double DeleteAtLength(int length, int repeats) {
  std::filesystem::remove(host::HostPath(kQueue));
  WritePerEntry(length);
  std::vector<double> calls;
  for (int r = 0; r < repeats; ++r) {
    std::string path = kQueue;
    const double t0 = Now();
    cfp::DeleteTopEntry(path);
    calls.push_back(Now() - t0);
    (void)cfp::WriteEntry(path, Text(r));
  }
  std::nth_element(calls.begin(), calls.begin() + repeats / 2, calls.end());
  return calls[repeats / 2];
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/kelo-bench-cfp-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  ::setenv("QOR_PREFIX", (std::string(tmpl) + "/prefix").c_str(), 1);
  for (const char* v : {"QOR_PROGRAM_DIR", "QOR", "TEMP", "TMP"}) ::unsetenv(v);
  host::ResetPrefix();
  host::SetProgramName("KELO");
  (void)host::MakeDirectories("C:\\bench");
  cfp::InitInterfaceFiles();  // the CFP log stays off: the queue alone is measured
  const std::string floorPath = host::HostPath("C:\\bench\\floor.txt");

  constexpr int kEntries = 10000;
  // The machine is shared: short measurements take the best of several rounds.
  // Floor and writes alternate, so that both see the same load; 10000 entries in all.
  double floor = 1e9, write = 1e9;
  for (int round = 0; round < 10; ++round) {
    floor = std::min(floor, FloorPerLine(floorPath, kEntries / 10));
    write = std::min(write, WritePerEntry(kEntries / 10));
  }
  const Drain drain = DrainQueue();

  double write100 = 1e9, drain100 = 1e9;
  for (int round = 0; round < 20; ++round) {
    std::filesystem::remove(host::HostPath(kQueue));
    write100 = std::min(write100, WritePerEntry(100) * 100);
    const double t0 = Now();
    DrainQueue();
    drain100 = std::min(drain100, Now() - t0);
  }
  const double drainRatio = drain100 / write100;

  std::printf("floor: one open-append-close of a 60-byte line = 1.00\n");
  std::printf("WriteEntry, per entry (10000 entries)          : %6.2fx floor (target <= 3)\n", write / floor);
  std::printf("ReadTopEntry, per entry (draining 10000)       : %6.2fx floor\n", drain.read / floor);
  std::printf("DeleteTopEntry, per entry (draining 10000)     : %6.2fx floor\n", drain.del / floor);
  std::printf("draining 100 entries / writing them            : %6.2fx (target <= 10)\n", drainRatio);
  for (int length : {100, 1000, 10000}) {
    const double del = DeleteAtLength(length, length >= 10000 ? 50 : 200);
    std::printf("DeleteTopEntry at queue length %5d           : %6.2fx floor\n", length, del / floor);
  }
  const double lineByLine = LineByLineDelete(50);
  const double block = DeleteAtLength(10000, 50);
  std::printf("line-by-line copy / block copy at length 10000 : %6.2fx\n", lineByLine / block);
  std::filesystem::remove_all(tmpl);
  return 0;
}
