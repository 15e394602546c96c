// kelodesk: the file-transfer manager. Until the windows arrive it runs only as a computer of
// the cluster without a display (--serve): it answers every peer that browses it.
#include "browse/FamilyMessenger.h"
#include "browse/ReceiverLoop.h"
#include "cfp/Cfp.h"
#include "host/Clock.h"
#include "host/Environment.h"
#include "host/InstanceLock.h"
#include "host/ServiceLoop.h"
#include "setup/ComputerSetup.h"
#include "shell/Startup.h"
#include "shell/WindowRegistry.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: kelodesk --serve [--minimized]\n"
               "  --serve  run without a display: answer the browsing requests of every computer\n"
               "           of the cluster until SIGTERM, SIGINT or EXIT from this computer\n"
               "  --minimized  accepted from family programs that start this one; no effect\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // --minimized is what a family program passes when it starts this one without focus; a
  // computer without a display has nothing to minimize.
  bool serve = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--serve") == 0) serve = true;
    else if (std::strcmp(argv[i], "--minimized") != 0) return Usage();
  }
  if (!serve) return Usage();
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
  shell::WindowRegistry windows(messenger);
  windows.NewStatus();  // its checker settles the files that arrive here
  browse::ReceiverLoop receiver(windows, messenger, [](const std::string& line) {
    cfp::LogCfp(line);
    std::fprintf(stderr, "kelodesk: %s\n", line.c_str());
  });

  const double checkEvery = windows::StatusWindowModel::kCheckerIntervalMs / 1000.0;
  double nextCheck = host::MonotonicSeconds() + checkEvery;
  host::ServiceLoop::Run([&] {
    if (windows.Closing()) return -1;
    const int interval = receiver.Tick();
    if (windows.Closing()) return -1;
    if (host::MonotonicSeconds() >= nextCheck) {
      for (int n = 1; n <= windows.StatusWindowCount(); ++n) windows.Status(n).CheckPendingFiles();
      nextCheck = host::MonotonicSeconds() + checkEvery;
    }
    return interval;
  });
  windows.RequestClose();
  shell::Unload();
  return 0;
}
