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
  const double checkEvery = windows::StatusWindowModel::kCheckerIntervalMs / 1000.0;
  double nextCheck = host::MonotonicSeconds() + checkEvery;
  host::ServiceLoop::Run([&] {
    if (windows.Closing()) return -1;
    const int interval = receiver.Tick();
    if (windows.Closing()) return -1;
    if (host::MonotonicSeconds() >= nextCheck) {
      for (int n = 1; n <= windows.StatusWindowCount(); ++n) {
        windows.Status(n).FollowJobs();
        windows.Status(n).CheckPendingFiles();
        // No one here drops a row that ended or never settles: they go after a while.
        windows.Status(n).ForgetOldRows(host::EpochMilliseconds());
      }
      nextCheck = host::MonotonicSeconds() + checkEvery;
    }
    return interval;
  }, &inputChanged);
  windows.RequestClose();
  shell::Unload();
  return 0;
}
