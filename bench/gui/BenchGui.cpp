// The desktop program against floors measured in the same run:
// - start to ready: `kelodesk` started as a process in a computer of its own, until its window
//   shows the title caption and the local browser's first listing (KELO_READY_LINE), against
//   gui_floor (a bare main window with a 10-row table) started and measured the same way;
// - a 100,000-file directory in the local browser and in a remote browser browsing B (B serves
//   with `kelodesk --serve`; this process is A's desktop program): the longest gap of a 10 ms
//   timer while the rows come (the window's responsiveness), and the listing time against the
//   model alone, without a window, listing the same directory.
// Every figure is printed with its target; the exit status is non-zero only when a
// measurement did not complete.
#include "browse/FamilyMessenger.h"
#include "browse/Protocol.h"
#include "gui/DesktopProgram.h"
#include "gui/LocalBrowserView.h"
#include "gui/MainForm.h"
#include "gui/RemoteBrowserView.h"
#include "gui/RowListView.h"
#include "host/ChangeWatcher.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "support/BrowsingCluster.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace qor;
using shell::WindowKind;

namespace {

constexpr int kFiles = 100000;

double Now() { return host::MonotonicSeconds(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? -1 : v[v.size() / 2];
}

// A program started as a process until it prints its ready line: seconds, and its peak RSS
// then. Both programs are watched the same way (their output file polled every millisecond).
struct Start {
  double seconds = -1;
  long peakKb = -1;
  std::string ended;  // how it ended before it got ready, and the last line it wrote
};

std::string LastLine(const std::string& text) {
  const std::size_t end = text.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  const std::size_t newline = text.rfind('\n', end);
  const std::size_t from = newline == std::string::npos ? 0 : newline + 1;
  return text.substr(from, end + 1 - from);
}

Start StartToReady(const test::TempPrefix* computer, const std::vector<std::string>& args, const std::string& out,
                   const std::string& readyLine) {
  Start s;
  const double t0 = Now();
  const pid_t pid = test::SpawnOn(computer, args, out);
  if (pid <= 0) return s;
  while (Now() - t0 < 60) {
    if (test::ReadHostFile(out).find(readyLine) != std::string::npos) {
      s.seconds = Now() - t0;
      s.peakKb = test::PeakRssKb(pid);
      break;
    }
    // A program that ended will not get ready: say how it ended (a display that refused the
    // connection, a program already running) instead of waiting out the minute.
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      s.ended = (WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                   : "ended by signal " + std::to_string(WTERMSIG(status))) +
                ", last line: " + LastLine(test::ReadHostFile(out));
      return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (s.seconds < 0) s.ended = "not ready within 60 s";
  ::kill(pid, SIGTERM);
  test::WaitExit(pid);
  return s;
}

Start MedianStart(int runs, const std::function<Start()>& once) {
  std::vector<double> t, kb;
  for (int i = 0; i < runs; ++i) {
    const Start s = once();
    if (s.seconds < 0) return s;
    t.push_back(s.seconds);
    kb.push_back(static_cast<double>(s.peakKb));
  }
  return {Median(t), static_cast<long>(Median(kb))};
}

// CPU time of the calling thread, in seconds.
double ThreadCpu() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9;
}

// The longest time between two timeouts of a 10 ms timer since Restart: how long the event
// loop was kept from running, the rows shown when it ended (does it grow with the rows?) and
// the processor time the window's thread had meanwhile: a gap far longer than that time was
// spent waiting, for a processor that other programs held or for another thread.
class GapWatch {
 public:
  GapWatch() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const double gap = since_.nsecsElapsed() / 1e6, cpu = ThreadCpu();
      if (gap > maxMs_) {
        maxMs_ = gap;
        rowsAtMax_ = rows_ ? rows_() : -1;
        cpuAtMaxMs_ = (cpu - cpuSince_) * 1000;
      }
      since_.restart();
      cpuSince_ = cpu;
    });
    timer_.start();
    since_.start();
  }
  void Restart(std::function<int()> shown) {
    rows_ = std::move(shown);
    maxMs_ = 0;
    rowsAtMax_ = -1;
    cpuAtMaxMs_ = 0;
    since_.restart();
    cpuSince_ = ThreadCpu();
  }
  double LongestMs() const { return maxMs_; }
  int RowsAtLongest() const { return rowsAtMax_; }
  double CpuInLongestMs() const { return cpuAtMaxMs_; }

 private:
  QTimer timer_;
  QElapsedTimer since_;
  double maxMs_ = 0, cpuAtMaxMs_ = 0, cpuSince_ = 0;
  int rowsAtMax_ = -1;
  std::function<int()> rows_;
};

// Runs events until the condition holds; false after `seconds`. The watch's timer keeps the
// loop waking.
bool PumpUntil(const std::function<bool()>& condition, double seconds) {
  const double end = Now() + seconds;
  while (!condition()) {
    if (Now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

int RowsShown(gui::BrowserFrame* view) { return view->List()->Table()->model()->rowCount(); }

// This process as a computer's desktop program, loaded and on screen.
struct Desktop {
  explicit Desktop(const test::TempPrefix& computer) {
    test::BecomeKelo(computer);
    form = std::make_unique<gui::MainForm>(messenger);
    form->endProcess = [] {};
    form->Load();
    gui::ReceiveFromQueue(*form, messenger);
  }
  ~Desktop() {
    if (!form->Unloaded()) form->close();
  }
  bool Ready(double seconds) {
    return PumpUntil(
        [&] {
          return form->windowTitle() == QLatin1String(browse::kTitle) && !form->Registry().Local(1).Listing() &&
                 form->windowHandle() && form->windowHandle()->isExposed();
        },
        seconds);
  }
  browse::FamilyMessenger messenger;
  std::unique_ptr<gui::MainForm> form;
};

struct Listing {
  double seconds = -1, longestGapMs = -1;
  int rowsAtLongestGap = -1;
  double cpuInLongestGapMs = -1, windowCpuMs = -1;  // the window's thread on a processor
};

void PrintListing(const char* where, double model, const Listing& shown) {
  std::printf("%d files in the %s\n", kFiles, where);
  std::printf("  model alone, no window              %8.1f ms = 1.00x\n", model * 1000);
  if (shown.seconds < 0) {
    std::printf("  in the window                       INCOMPLETE\n");
    return;
  }
  std::printf("  in the window, all rows shown       %8.1f ms = %.2fx   (target <= 3x)\n", shown.seconds * 1000,
              shown.seconds / model);
  std::printf("  longest gap of a 10 ms timer        %8.1f ms         (target < 100 ms), with %d rows shown\n",
              shown.longestGapMs, shown.rowsAtLongestGap);
  std::printf("    the window's thread ran           %8.1f ms of it; %.1f ms of the whole listing\n",
              shown.cpuInLongestGapMs, shown.windowCpuMs);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const char* display = std::getenv("DISPLAY");
  if ((!platform || !*platform) && (!display || !*display)) {
    std::printf("(no display: Qt's offscreen platform, which draws nothing on screen)\n");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  setenv("KELO_READY_LINE", "1", 1);
  QApplication app(argc, argv);
  std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
  bool complete = true;

  // Start to ready.
  {
    test::TempPrefix floorDir("bench-gui-floor");
    const std::string logs = floorDir.MakeHostDir("out");
    test::TempPrefix computer("bench-gui-start");
    if (test::RunOn(computer, {"qor", "init", "--id", "A"}, logs + "/init") != 0) {
      std::fprintf(stderr, "bench_gui: qor init failed (%s/init)\n", logs.c_str());
      return 1;
    }
    // One start each first, so that both find the libraries and fonts in the page cache.
    (void)StartToReady(nullptr, {"gui_floor"}, logs + "/floor", "floor: ready");
    (void)StartToReady(&computer, {"kelodesk"}, logs + "/kelodesk", "kelodesk: ready");
    constexpr int kRuns = 5;
    const Start floor = MedianStart(kRuns, [&] { return StartToReady(nullptr, {"gui_floor"}, logs + "/floor", "floor: ready"); });
    const Start kelo =
        MedianStart(kRuns, [&] { return StartToReady(&computer, {"kelodesk"}, logs + "/kelodesk", "kelodesk: ready"); });
    std::printf("start to ready, started as a process (median of %d)\n", kRuns);
    if (floor.seconds < 0 || kelo.seconds < 0) {
      const Start& failed = floor.seconds < 0 ? floor : kelo;
      std::printf("  INCOMPLETE: %s did not get ready: %s (output in %s)\n", floor.seconds < 0 ? "gui_floor" : "kelodesk",
                  failed.ended.c_str(), logs.c_str());
      complete = false;
    } else {
      std::printf("  floor: main window, 10-row table    %8.1f ms = 1.00x\n", floor.seconds * 1000);
      std::printf("  kelodesk: title and first listing   %8.1f ms = %.2fx   (target <= 1.5x)\n", kelo.seconds * 1000,
                  kelo.seconds / floor.seconds);
      std::printf("  peak RSS floor                      %8.1f MiB\n", floor.peakKb / 1024.0);
      std::printf("  peak RSS kelodesk                   %8.1f MiB = floor + %.1f MiB   (target <= + 25 MiB)\n",
                  kelo.peakKb / 1024.0, (kelo.peakKb - floor.peakKb) / 1024.0);
    }
  }

  GapWatch gaps;

  // The local browser.
  {
    test::TempPrefix computer("bench-gui-local");
    const std::string logs = computer.MakeHostDir("out");
    if (test::RunOn(computer, {"qor", "init", "--id", "A"}, logs + "/init") != 0 || !host::MakeDirectories("C:\\huge")) {
      std::fprintf(stderr, "bench_gui: qor init failed (%s/init)\n", logs.c_str());
      return 1;
    }
    test::MakeNumberedFiles(computer.Host("C:\\huge"), kFiles);
    test::BecomeKelo(computer);
    std::vector<double> model;
    for (int i = 0; i < 3; ++i) {
      windows::LocalBrowserModel alone;
      const double t0 = Now();
      alone.ChangeDirectory("C:\\huge");
      if (alone.Rows().size() == static_cast<std::size_t>(kFiles)) model.push_back(Now() - t0);
    }
    Listing shown;
    {
      Desktop d(computer);
      if (d.Ready(60)) {
        auto* local = static_cast<gui::LocalBrowserView*>(d.form->View(WindowKind::LocalBrowser, 1));
        gaps.Restart([local] { return RowsShown(local); });
        const double t0 = Now(), cpu0 = ThreadCpu();
        local->Model().ChangeDirectory("C:\\huge");
        if (PumpUntil([&] { return !local->Model().Listing() && RowsShown(local) == kFiles; }, 120)) {
          shown = {Now() - t0, gaps.LongestMs(), gaps.RowsAtLongest(), gaps.CpuInLongestMs(),
                   (ThreadCpu() - cpu0) * 1000};
        }
        gaps.Restart({});  // the view goes
      }
    }
    if (model.empty() || shown.seconds < 0) complete = false;
    PrintListing("local browser", Median(model), shown);
  }

  // A remote browser: B serves, this process is A.
  {
    test::BrowsingCluster c("bench-gui");
    if (!c.Init()) {
      std::fprintf(stderr, "bench_gui: qor init failed (%s)\n", c.logs.c_str());
      return 1;
    }
    c.b.Activate();
    if (!host::MakeDirectories("C:\\huge")) return 1;
    test::MakeNumberedFiles(c.b.Host("C:\\huge"), kFiles);
    if (!c.Start("1")) {
      std::fprintf(stderr, "bench_gui: the cluster did not come up (%s)\n", c.logs.c_str());
      return 1;
    }
    // The models alone, ticked at the intervals the receiver loop asks for, as the window's
    // timer ticks them.
    double model = -1;
    {
      test::KeloSide side(c.a);
      windows::RemoteBrowserModel* r = side.windows.NewRemote();
      // Woken early by texts arriving, as the window's timer is.
      host::ChangeWatcher inputChanged;
      (void)inputChanged.WatchFile(side.messenger.InputHostPath());
      auto drive = [&](const std::function<bool()>& done, double seconds) {
        const double end = Now() + seconds;
        while (Now() < end) {
          const int interval = side.loop.Tick();
          if (done()) return true;
          inputChanged.Wait(interval);
        }
        return false;
      };
      r->ChooseNode("B");
      if (drive([&] { return !r->AnyWaiting(); }, 60)) {
        const double t0 = Now();
        r->SetPathText("C:\\huge");
        r->PressEnter();
        if (drive([&] { return !r->AnyWaiting() && r->Rows().size() == static_cast<std::size_t>(kFiles); }, 120))
          model = Now() - t0;
      }
    }
    Listing shown;
    {
      Desktop d(c.a);
      if (d.Ready(60)) {
        auto* remote = static_cast<gui::RemoteBrowserView*>(d.form->View(WindowKind::RemoteBrowser, 1));
        windows::RemoteBrowserModel& r = remote->Model();
        r.ChooseNode("B");
        if (PumpUntil([&] { return !r.AnyWaiting(); }, 60)) {
          gaps.Restart([remote] { return RowsShown(remote); });
          const double t0 = Now(), cpu0 = ThreadCpu();
          r.SetPathText("C:\\huge");
          r.PressEnter();
          if (PumpUntil([&] { return !r.AnyWaiting() && RowsShown(remote) == kFiles; }, 120))
            shown = {Now() - t0, gaps.LongestMs(), gaps.RowsAtLongest(), gaps.CpuInLongestMs(),
                   (ThreadCpu() - cpu0) * 1000};
        }
        gaps.Restart({});  // the view goes
      }
    }
    if (model < 0 || shown.seconds < 0) complete = false;
    PrintListing("remote browser (B serving, this process is A)", model, shown);
  }
  return complete ? 0 : 1;
}
