// One directory browsed end to end: computer B (its console and `kelodesk --serve`) holds a
// directory of many files; computer A (its console, and this process as its receiver loop and
// remote browser, taking its messages on a thread of its own as the desktop program does) asks
// for it. Figures are ratios against `ls -l` of the same directory,
// measured in the same run; the console's own figures are texts to B against texts to A.
#include "../ConsoleTexts.h"
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "messaging/Messaging.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "status/Status.h"
#include "support/BrowsingCluster.h"
#include "support/FakeMessenger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace qor;

namespace {

double Now() { return host::MonotonicSeconds(); }

// CPU time of this thread: what the ticks cost without the time other processes of a busy
// machine held the processor meanwhile.
double CpuNow() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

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
  double total = 0, inTicks = 0, cpuInTicks = 0;
  // The longest tick, and the longest time from one tick's start to the next: what a window's
  // timer of a few milliseconds would have seen as its longest gap.
  double longestTick = 0, longestGap = 0;
  // The most processor time one tick took: the work a tick did, whatever the machine's load
  // added to its wall time.
  double busiestTickCpu = 0;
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
  // A takes its messages on a thread of its own, as the desktop program does, and its ticks
  // only put them in. The thread reads the computer this process is, so it stops while this
  // process is B for a moment, making B's files.
  const auto asB = [&] {
    side.messenger.StopReading();
    b.Activate();
  };
  const auto asA = [&] {
    a.Activate();
    if (!side.messenger.StartReading()) std::fprintf(stderr, "bench_browse: A's reader did not start\n");
  };
  asA();

  // Ticks back to back while messages come; an idle tick waits 1 ms instead of the pulse so
  // that the figure measures the pipeline, not the idle polling interval. The time in ticks
  // counts the ticks that handled messages: the idle ones, as many as the milliseconds the
  // other computer took, would make it follow that time rather than the receiver's work.
  auto drive = [&](const std::function<bool()>& done, double seconds) {
    Run run;
    const std::uint64_t before = loop.MessagesHandled();
    const double start = Now();
    double lastStart = start;
    while (Now() - start < seconds) {
      const double s = Now(), cpu = CpuNow();
      run.longestGap = std::max(run.longestGap, s - lastStart);
      lastStart = s;
      const bool took = loop.Tick() == 1;
      const double tick = Now() - s, tickCpu = CpuNow() - cpu;
      if (took) {
        run.cpuInTicks += tickCpu;
        run.inTicks += tick;
      }
      run.busiestTickCpu = std::max(run.busiestTickCpu, tickCpu);
      run.longestTick = std::max(run.longestTick, tick);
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
  // The 10,000- and 20,000-file directories are asked for in alternating rounds, and each
  // figure is the median of its rounds: one request takes a fraction of a second, which a
  // moment of disk write-back or another process on the machine can double.
  asB();
  test::MakeNumberedFiles(b.Host("C:\\double"), 2 * kFiles);
  asA();
  const int kRounds = 9;
  std::vector<Run> bigRuns, twiceRuns;
  for (int round = 0; round < kRounds; ++round) {
    bigRuns.push_back(request("C:\\big", kFiles, 120));
    twiceRuns.push_back(request("C:\\double", 2 * kFiles, 120));
  }
  const auto median = [](std::vector<Run> runs, double Run::*field) {
    std::sort(runs.begin(), runs.end(), [&](const Run& x, const Run& y) { return x.*field < y.*field; });
    Run m = runs[runs.size() / 2];
    for (const Run& r : runs) m.complete = m.complete && r.complete;
    return m;
  };
  const auto allComplete = [](const std::vector<Run>& runs) {
    return std::all_of(runs.begin(), runs.end(), [](const Run& r) { return r.complete; });
  };
  // The run of median end-to-end time stands for the directory; ticks take their own median.
  Run big = median(bigRuns, &Run::total), twice = median(twiceRuns, &Run::total);
  big.complete = allComplete(bigRuns);
  twice.complete = allComplete(twiceRuns);
  const double bigTicks = median(bigRuns, &Run::inTicks).inTicks, twiceTicks = median(twiceRuns, &Run::inTicks).inTicks;
  // The ratio of the ticks is taken within each round, whose two requests follow each other,
  // and the median of the rounds is shown: a moment of load on a busy machine then spoils one
  // round's ratio, not the figure.
  std::vector<double> tickRatios;
  for (int round = 0; round < kRounds; ++round)
    if (bigRuns[round].inTicks > 0) tickRatios.push_back(twiceRuns[round].inTicks / bigRuns[round].inTicks);
  std::sort(tickRatios.begin(), tickRatios.end());
  const double tickRatio = tickRatios.empty() ? 0 : tickRatios[tickRatios.size() / 2];
  const double bigCpu = median(bigRuns, &Run::cpuInTicks).cpuInTicks,
               twiceCpu = median(twiceRuns, &Run::cpuInTicks).cpuInTicks;
  const auto spread = [](std::vector<Run> runs, double Run::*field) {
    std::vector<double> v;
    for (const Run& r : runs) v.push_back(r.*field * 1000);
    std::sort(v.begin(), v.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.1f..%.1f ms", v.front(), v.back());
    return std::string(text);
  };

  std::printf("directory of %d files, end to end from A's request to all rows shown (median of %d rounds)\n", kFiles,
              kRounds);
  std::printf("  baseline ls -l                 %8.1f ms = 1.0x\n", ls * 1000);
  std::printf("  end to end                     %8.1f ms = %.1fx %s (rounds %s)\n", big.total * 1000, big.total / ls,
              big.complete ? "" : "(INCOMPLETE)", spread(bigRuns, &Run::total).c_str());
  std::printf("  messages received by A         %8llu (%.1f per 100 files)\n",
              static_cast<unsigned long long>(big.messages), 100.0 * big.messages / kFiles);
  std::printf("  serving side: listing          %8.1f ms = %.1fx\n", listing * 1000, listing / ls);
  std::printf("  serving side: building answers %8.1f ms = %.1fx (%zu bytes)\n", building * 1000, building / ls, bytes);
  std::printf("  A's receiver ticks             %8.1f ms = %.1fx (rounds %s; CPU %.1f ms)\n", bigTicks * 1000,
              bigTicks / ls, spread(bigRuns, &Run::inTicks).c_str(), bigCpu * 1000);
  const double hops = big.total - big.inTicks - listing - building;
  std::printf("  console hops and waiting (rest)%8.1f ms = %.1fx\n", hops * 1000, hops / ls);

  std::printf("  A's receiver alone (in memory) %8.1f ms = %.1fx; twice the rows: %.1fx that\n", alone * 1000,
              alone / ls, aloneTwice / alone);
  std::printf("  per message received           %8.3f ms in A's tick\n", bigTicks * 1000 / std::max<std::uint64_t>(1, big.messages));

  // Twice the files should take about twice the time: no step may grow with the square.
  std::printf("directory of %d files (median of %d rounds)\n", 2 * kFiles, kRounds);
  std::printf("  end to end                     %8.1f ms = %.1fx the %d-file run %s (rounds %s)\n", twice.total * 1000,
              twice.total / big.total, kFiles, twice.complete ? "" : "(INCOMPLETE)", spread(twiceRuns, &Run::total).c_str());
  std::printf("  A's receiver ticks             %8.1f ms = %.1fx the %d-file run (rounds %s; CPU %.1f ms = %.1fx)\n",
              twiceTicks * 1000, twiceTicks / bigTicks, kFiles, spread(twiceRuns, &Run::inTicks).c_str(),
              twiceCpu * 1000, twiceCpu / bigCpu);

  // A much larger directory, end to end, and the memory of the serving process meanwhile.
  const long idleKb = test::PeakRssKb(c.server);
  asB();
  test::MakeNumberedFiles(b.Host("C:\\huge"), kHugeFiles);
  const double lsHuge = TimeLs(b.Host("C:\\huge"));
  asA();
  const Run huge = request("C:\\huge", kHugeFiles, 600);
  const long hugeKb = test::PeakRssKb(c.server);
  std::printf("directory of %d files\n", kHugeFiles);
  std::printf("  baseline ls -l                 %8.1f ms = 1.0x\n", lsHuge * 1000);
  std::printf("  end to end                     %8.1f ms = %.1fx %s\n", huge.total * 1000, huge.total / lsHuge,
              huge.complete ? "" : "(INCOMPLETE)");
  std::printf("  A's receiver ticks             %8.1f ms = %.1fx\n", huge.inTicks * 1000, huge.inTicks / lsHuge);
  std::printf("  longest tick %.1f ms, longest gap between ticks %.1f ms (a window's timer waits that long)\n",
              huge.longestTick * 1000, huge.longestGap * 1000);
  std::printf("  busiest tick's processor time  %8.1f ms\n", huge.busiestTickCpu * 1000);
  std::printf("  serving process peak RSS       %8.1f MB = %.1fx its peak before (%.1f MB)\n", hugeKb / 1024.0,
              static_cast<double>(hugeKb) / idleKb, idleKb / 1024.0);

  // The same directory in one message: B answers a drive choice with every record of the
  // directory its serving browser shows, several megabytes that the ticks put in a slice at a
  // time.
  Run oneMessage;
  if (r->SelectedDrive()) {
    r->SelectDrive(*r->SelectedDrive());
    oneMessage = drive([&] { return !r->AnyWaiting() && r->Rows().size() == static_cast<std::size_t>(kHugeFiles); }, 600);
  }
  std::printf("the same %d files in one message (the answer to a drive choice)\n", kHugeFiles);
  std::printf("  end to end                     %8.1f ms %s\n", oneMessage.total * 1000,
              oneMessage.complete ? "" : "(INCOMPLETE)");
  std::printf("  longest tick %.1f ms, longest gap between ticks %.1f ms; busiest tick's processor time %.1f ms\n",
              oneMessage.longestTick * 1000, oneMessage.longestGap * 1000, oneMessage.busiestTickCpu * 1000);

  // The same listing while another computer uploads a large file into the directory listed:
  // the transfer competes for the disk and B's status checker may push a fresh list.
  asB();
  if (!host::MakeDirectories("C:\\busy")) return 1;
  test::MakeNumberedFiles(b.Host("C:\\busy"), kFiles);
  const double lsBusy = TimeLs(b.Host("C:\\busy"));
  bool uploaded = false;
  Run busy;
  const bool transfers = c.StartTransfers("1");
  // Host paths first: asking a computer for one makes it this process's computer.
  const std::string uploadHost = b.Host("C:\\busy\\zz-upload.bin"), sourceHost = a.Host("C:\\out\\upload.bin");
  asA();
  if (transfers && host::MakeDirectories("C:\\out")) {
    {
      std::ofstream out(sourceHost, std::ios::binary);
      const std::string block(1 << 20, 'u');
      for (int i = 0; i < 128; ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    std::string to = "B", toPath = "C:\\busy\\zz-upload.bin";
    (void)messaging::RequestUpload("KELO", to, "C:\\out\\upload.bin", toPath, 1);
    r->SetPathText("C:\\busy");
    r->PressEnter();
    busy = drive([&] { return !r->AnyWaiting() && r->Rows().size() >= static_cast<std::size_t>(kFiles); }, 120);
    uploaded = WaitSeconds([&] {
      struct stat st {};
      return ::stat(uploadHost.c_str(), &st) == 0 && st.st_size == (128 << 20);
    }, 120);
  }
  std::printf("directory of %d files listed while A uploads 128 MiB into it\n", kFiles);
  std::printf("  end to end                     %8.1f ms = %.1fx ls -l, %.1fx the quiet run %s\n", busy.total * 1000,
              busy.total / lsBusy, busy.total / big.total, busy.complete ? "" : "(INCOMPLETE)");
  std::printf("  longest tick %.1f ms; upload %s\n", busy.longestTick * 1000, uploaded ? "arrived" : "DID NOT ARRIVE");

  // Console texts: to a program of B against the same program of A, through the running
  // consoles. A program a peer may reach must be known where it runs.
  const char* probeQueue = "C:\\QOR\\PROBE\\PROBE.interface.POF";
  side.messenger.StopReading();
  for (const test::TempPrefix* p : {&a, &b}) {
    p->Activate();
    (void)host::MakeDirectories("C:\\QOR\\PROBE");
    (void)databank::Set(databank::kFileLoc, "PROBE interface", probeQueue);
  }
  a.Activate();
  const std::string consoleA = a.Host("C:\\QOR\\QORC\\QORC.input.POF");
  const int kTexts = 500;
  const auto [local, remote] =
      bench::MeasureTexts(consoleA, {a.Host(probeQueue), "A"}, {b.Host(probeQueue), "B"}, kTexts, "PROBE");
  std::printf("console, %d texts one at a time, then %d at once\n", kTexts, kTexts);
  std::printf("  A->A: median %.2f ms, p99 %.2f ms, burst %.0f texts/s\n", local.median * 1e3, local.p99 * 1e3,
              local.perSecond);
  std::printf("  A->B: median %.2f ms, p99 %.2f ms, burst %.0f texts/s\n", remote.median * 1e3, remote.p99 * 1e3,
              remote.perSecond);

  const auto ratio = [](double x, double base) { return base > 0 ? x / base : 0.0; };
  std::printf("\nsummary, ratios of this run                      now     target\n");
  std::printf("  %6d files end to end / ls -l            %6.2fx   <= 5x\n", kFiles, big.total / ls);
  std::printf("  %6d files end to end / ls -l            %6.2fx   <= 5x\n", kHugeFiles, huge.total / lsHuge);
  std::printf("  %6d files longest timer gap             %6.1f ms <  100 ms\n", kHugeFiles, huge.longestGap * 1000);
  std::printf("  %6d files in one message, longest gap   %6.1f ms <  100 ms\n", kHugeFiles, oneMessage.longestGap * 1000);
  std::printf("  %6d files busiest tick, processor time  %6.1f ms\n", kHugeFiles,
              std::max(huge.busiestTickCpu, oneMessage.busiestTickCpu) * 1000);
  std::printf("  %6d / %d files end to end             %6.2fx   1.8x-2.2x\n", 2 * kFiles, kFiles, twice.total / big.total);
  std::printf("  A's receiver ticks, %d / %d files     %6.2fx   <= 2.2x (median of the rounds' ratios, %.2fx..%.2fx)\n",
              2 * kFiles, kFiles, tickRatio, tickRatios.empty() ? 0 : tickRatios.front(),
              tickRatios.empty() ? 0 : tickRatios.back());
  std::printf("  the same, CPU time of the ticks             %6.2fx\n", twiceCpu / bigCpu);
  std::printf("  listing under upload / quiet listing        %6.2fx\n", busy.total / big.total);
  std::printf("  console burst A->B / A->A                   %6.2fx   >= 0.5x\n", ratio(remote.perSecond, local.perSecond));
  std::printf("  console p99 latency A->B / A->A             %6.2fx   <= 1.2x\n", ratio(remote.p99, local.p99));
  std::printf("  console median latency A->B / A->A          %6.2fx\n", ratio(remote.median, local.median));
  c.d.Stop(c.server);
  return big.complete && twice.complete && huge.complete && oneMessage.complete && busy.complete && remote.perSecond > 0
             ? 0
             : 1;
}
