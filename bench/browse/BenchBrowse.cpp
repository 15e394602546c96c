// One directory browsed end to end: computer B (its console and `kelodesk --serve`) holds a
// directory of many files; computer A (its console, and this process as its receiver loop and
// remote browser) asks for it. Figures are ratios against `ls -l` of the same directory,
// measured in the same run.
#include "cfp/Cfp.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "status/Status.h"
#include "support/BrowsingCluster.h"
#include "support/FakeMessenger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using namespace qor;

namespace {

double Now() { return host::MonotonicSeconds(); }

// A measurement may take longer than any test may wait.
bool WaitSeconds(const std::function<bool()>& condition, double seconds) {
  const double end = Now() + seconds;
  while (Now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// Median wall time of `ls -l dir`, output discarded.
double TimeLs(const std::string& hostDir) {
  std::vector<double> t;
  for (int k = 0; k < 5; ++k) {
    const double t0 = Now();
    pid_t pid = -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"ls", "-l", hostDir.c_str(), nullptr};
    posix_spawnp(&pid, "ls", &fa, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    test::WaitExit(pid);
    t.push_back(Now() - t0);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

struct Run {
  double total = 0, inTicks = 0;
  std::uint64_t messages = 0;
  bool complete = false;
};

// The receiver alone, in memory: a chunked directory answer of n rows applied to a remote
// browser. Shows whether inserting rows stays linear.
double ReceiverAlone(const windows::LocalBrowserModel& serving, std::size_t n) {
  test::FakeMessenger m;
  shell::WindowRegistry reg(m);
  browse::ReceiverLoop loop(reg, m);
  reg.NewRemote()->ChooseNode("B");
  std::vector<browse::FileRow> rows;
  for (std::size_t i = 0; i < n; ++i) {
    browse::FileRow r = serving.Rows()[i % serving.Rows().size()];
    r.text = std::to_string(i) + r.text;
    rows.push_back(r);
  }
  m.Push("B", "Clear file list");
  for (const auto& [first, last] : browse::ChunkRanges(n))
    m.Push("B", browse::FileListAnswer(rows, first, last).substr(5));
  const double t0 = Now();
  while (!m.inbox.empty()) loop.Tick();
  const double t = Now() - t0;
  return reg.Remote(1).Rows().size() == n ? t : -1;
}

}  // namespace

int main() {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int kFiles = 10000, kHugeFiles = 100000;
  test::BrowsingCluster c("bench");
  if (!c.Init()) {
    std::fprintf(stderr, "bench_browse: qor init failed\n");
    return 1;
  }
  const test::TempPrefix& a = c.a;
  const test::TempPrefix& b = c.b;
  b.Activate();
  for (const char* dir : {"C:\\big", "C:\\double", "C:\\huge"})
    if (!host::MakeDirectories(dir)) return 1;
  test::MakeNumberedFiles(b.Host("C:\\big"), kFiles);

  // Serving side alone: listing the directory into rows, and building every answer.
  test::BecomeKelo(b);
  double t0 = Now();
  windows::LocalBrowserModel serving;
  serving.ChangeDirectory("C:\\big");
  const double listing = Now() - t0;
  t0 = Now();
  std::size_t bytes = 0;
  for (const auto& [first, last] : browse::ChunkRanges(serving.Rows().size()))
    bytes += browse::FileListAnswer(serving.Rows(), first, last).size();
  const double building = Now() - t0;
  const double ls = TimeLs(b.Host("C:\\big"));
  const double alone = ReceiverAlone(serving, kFiles), aloneTwice = ReceiverAlone(serving, 2 * kFiles);

  if (!c.Start("1")) {
    std::fprintf(stderr, "bench_browse: the cluster did not come up\n");
    return 1;
  }
  test::KeloSide side(a);
  auto& reg = side.windows;
  auto& loop = side.loop;
  auto* r = reg.NewRemote();

  // Ticks back to back while messages come; an idle tick waits 1 ms instead of the pulse so
  // that the figure measures the pipeline, not the idle polling interval.
  auto drive = [&](const std::function<bool()>& done, double seconds) {
    Run run;
    const std::uint64_t before = loop.MessagesHandled();
    const double start = Now();
    while (Now() - start < seconds) {
      const double s = Now();
      const bool took = loop.Tick() == 1;
      run.inTicks += Now() - s;
      if (done()) {
        run.complete = true;
        break;
      }
      if (!took) usleep(1000);
    }
    run.total = Now() - start;
    run.messages = loop.MessagesHandled() - before;
    return run;
  };
  r->ChooseNode("B");
  drive([&] { return !r->AnyWaiting(); }, 30);

  auto request = [&](const char* dir, std::size_t rows, double seconds) {
    r->SetPathText(dir);
    r->PressEnter();
    return drive([&] { return !r->AnyWaiting() && r->Rows().size() == rows; }, seconds);
  };
  const Run big = request("C:\\big", kFiles, 120);

  std::printf("directory of %d files, end to end from A's request to all rows shown\n", kFiles);
  std::printf("  baseline ls -l                 %8.1f ms = 1.0x\n", ls * 1000);
  std::printf("  end to end                     %8.1f ms = %.1fx %s\n", big.total * 1000, big.total / ls,
              big.complete ? "" : "(INCOMPLETE)");
  std::printf("  messages received by A         %8llu (%.1f per 100 files)\n",
              static_cast<unsigned long long>(big.messages), 100.0 * big.messages / kFiles);
  std::printf("  serving side: listing          %8.1f ms = %.1fx\n", listing * 1000, listing / ls);
  std::printf("  serving side: building answers %8.1f ms = %.1fx (%zu bytes)\n", building * 1000, building / ls, bytes);
  std::printf("  A's receiver ticks             %8.1f ms = %.1fx\n", big.inTicks * 1000, big.inTicks / ls);
  const double hops = big.total - big.inTicks - listing - building;
  std::printf("  console hops and waiting (rest)%8.1f ms = %.1fx\n", hops * 1000, hops / ls);

  std::printf("  A's receiver alone (in memory) %8.1f ms = %.1fx; twice the rows: %.1fx that\n", alone * 1000,
              alone / ls, aloneTwice / alone);
  std::printf("  per message received           %8.3f ms in A's tick\n", big.inTicks * 1000 / std::max<std::uint64_t>(1, big.messages));

  // Twice the files should take about twice the time: no step may grow with the square.
  b.Activate();
  test::MakeNumberedFiles(b.Host("C:\\double"), 2 * kFiles);
  a.Activate();
  const Run twice = request("C:\\double", 2 * kFiles, 120);
  std::printf("directory of %d files\n", 2 * kFiles);
  std::printf("  end to end                     %8.1f ms = %.1fx the %d-file run %s\n", twice.total * 1000,
              twice.total / big.total, kFiles, twice.complete ? "" : "(INCOMPLETE)");
  std::printf("  A's receiver ticks             %8.1f ms = %.1fx the %d-file run\n", twice.inTicks * 1000,
              twice.inTicks / big.inTicks, kFiles);

  // Memory of the serving process for a much larger directory. B's console is stopped so that
  // its answers stay queued; the requests are put straight into B's input file, as the console
  // would deliver them from A.
  const long idleKb = test::PeakRssKb(c.server);
  b.Activate();
  test::MakeNumberedFiles(b.Host("C:\\huge"), kHugeFiles);
  const double lsHuge = TimeLs(b.Host("C:\\huge"));
  c.d.Stop(c.qorcB);
  cfp::ResetForTests();
  db::ResetForTests();
  std::string input = "C:\\QOR\\KELO\\KELO.interface.POF";
  const std::string consoleQueue = b.Host("C:\\QOR\\QORC\\QORC.input.POF");
  t0 = Now();
  (void)cfp::WriteEntry(input, "SET SOURCE = A\r\nDirectory, C:\\huge");
  const bool served = WaitSeconds(
      [&] { return test::ReadHostFile(consoleQueue).find("KELO: File list,file000001.txt)") != std::string::npos; }, 120);
  const double serveHuge = Now() - t0;
  const long hugeKb = test::PeakRssKb(c.server);
  std::printf("directory of %d files, served by B (answers queued, not delivered)\n", kHugeFiles);
  std::printf("  request to last answer queued  %8.1f ms = %.1fx ls -l (%.1f ms) %s\n", serveHuge * 1000,
              serveHuge / lsHuge, lsHuge * 1000, served ? "" : "(INCOMPLETE)");
  std::printf("  serving process peak RSS       %8.1f MB = %.1fx its peak before (%.1f MB)\n", hugeKb / 1024.0,
              static_cast<double>(hugeKb) / idleKb, idleKb / 1024.0);
  c.d.Stop(c.server);
  return big.complete && twice.complete && served ? 0 : 1;
}
