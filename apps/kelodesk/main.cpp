// kelodesk: the file-transfer manager. Without arguments it is the desktop program; --serve
// runs it as a computer of the cluster without a display that answers every peer browsing it.
#include "browse/FamilyMessenger.h"
#include "browse/ReceiverLoop.h"
#include "cfp/Cfp.h"
#include "cluster/ClusterShare.h"
#include "host/ChangeWatcher.h"
#include "host/Clock.h"
#include "host/Environment.h"
#include "host/InstanceLock.h"
#include "host/ServiceLoop.h"
#include "setup/ComputerSetup.h"
#include "shell/Startup.h"
#include "shell/WindowRegistry.h"
#include "windows/SharedJobSource.h"

#ifdef KELO_WITH_GUI
#include "gui/DesktopProgram.h"
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kelodesk [--minimized] | kelodesk --serve [--minimized]\n"
               "  (none)       the desktop program with its windows\n"
               "  --minimized  start with the main window minimized (family programs pass it)\n"
               "  --serve      run without a display: answer the browsing requests of every\n"
               "               computer of the cluster until SIGTERM, SIGINT or EXIT from this\n"
               "               computer\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // --minimized is what a family program passes when it starts this one without focus; a
  // computer without a display has nothing to minimize.
  bool serve = false, minimized = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--serve") == 0) serve = true;
    else if (std::strcmp(argv[i], "--minimized") == 0) minimized = true;
    else return Usage();
  }
  if (!serve) {
#ifdef KELO_WITH_GUI
    if (!qor::gui::DisplayAvailable()) {
      std::fprintf(stderr, "kelodesk: no display to show the windows on; kelodesk --serve runs without one\n");
      return 1;
    }
    // One Kelodesk per computer, with or without its windows: two would take turns at the same
    // input queue, each losing the answers meant for the other, and the first to end would
    // mark KELO as not running while the second still does.
    qor::host::SetProgramName("KELO");
    const auto instance = qor::host::InstanceLock::Take("KELO");
    if (!instance) {
      std::fprintf(stderr, "kelodesk: Kelodesk is already running on this computer\n");
      return 1;
    }
    return qor::gui::RunDesktop(argc, argv, minimized);
#else
    (void)minimized;
    std::fprintf(stderr, "kelodesk: built without its windows (Qt 6 was not found); kelodesk --serve runs without them\n");
    return 1;
#endif
  }
  if (const std::string notSetUp = qor::setup::ComputerSetup::NotSetUpLine("kelodesk"); !notSetUp.empty()) {
    std::fprintf(stderr, "%s\n", notSetUp.c_str());
    return 1;
  }

  using namespace qor;
  host::ServiceLoop::InstallSignalHandlers();
  host::SetProgramName("KELO");
  const auto instance = host::InstanceLock::Take("KELO");
  if (!instance) {
    std::fprintf(stderr, "kelodesk: Kelodesk is already running on this computer\n");
    return 1;
  }
  shell::LoadWithoutWindows();

  browse::FamilyMessenger messenger;
  // Files on their way here settle when their jobs' records say they arrived, where the share
  // keeps records; before the registry, whose status window reads from it until it goes.
  std::unique_ptr<windows::SharedJobSource> jobs;
  if (const cluster::ClusterShare share = cluster::ClusterShare::Locate(); share.valid())
    jobs = std::make_unique<windows::SharedJobSource>(share, messenger.LocalId());
  shell::WindowRegistry windows(messenger);
  windows.SetJobSource(jobs.get());
  windows.NewStatus();  // its checker settles the files that arrive here
  browse::ReceiverLoop receiver(windows, messenger, [](const std::string& line) {
    cfp::LogCfp(line);
    std::fprintf(stderr, "kelodesk: %s\n", line.c_str());
  });

  // Idle, the loop polls at the Pulse; a text arriving in the input queue ends the pause early,
  // so a peer's request is answered at once rather than up to a Pulse later.
  host::ChangeWatcher inputChanged;
  (void)inputChanged.WatchFile(messenger.InputHostPath());
  // The status windows keep the schedule they keep with a view: follow the jobs, and settle
  // and forget rows at the checker's tick.
  using Status = windows::StatusWindowModel;
  double nextFollow = host::MonotonicSeconds() + Status::kFollowIntervalMs / 1000.0;
  double nextCheck = host::MonotonicSeconds() + Status::kCheckerIntervalMs / 1000.0;
  host::ServiceLoop::Run([&] {
    if (windows.Closing()) return -1;
    const int interval = receiver.Tick();
    if (windows.Closing()) return -1;
    double now = host::MonotonicSeconds();
    if (now >= nextFollow) {
      for (int n = 1; n <= windows.StatusWindowCount(); ++n) windows.Status(n).FollowJobs();
      nextFollow = now + Status::kFollowIntervalMs / 1000.0;
    }
    if (now >= nextCheck) {
      for (int n = 1; n <= windows.StatusWindowCount(); ++n) windows.Status(n).CheckerTick(host::EpochMilliseconds());
      nextCheck = now + Status::kCheckerIntervalMs / 1000.0;
    }
    now = host::MonotonicSeconds();
    const double due = std::max(0.0, std::min(nextFollow, nextCheck) - now);
    return std::min(interval, static_cast<int>(due * 1000.0) + 1);
  }, &inputChanged);
  windows.RequestClose();
  shell::Unload();
  return 0;
}
