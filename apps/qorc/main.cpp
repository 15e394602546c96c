// qorc, the family's console: delivers texts between programs and computers of the cluster.
#include "cfp/CompanionLog.h"
#include "console/Console.h"
#include "host/ChangeWatcher.h"
#include "host/Environment.h"
#include "host/InstanceLock.h"
#include "host/ServiceLoop.h"
#include "setup/ComputerSetup.h"
#include "status/Status.h"

#include <iostream>

int main(int argc, char** argv) {
  using namespace qor;
  using host::ServiceLoop;
  const host::ServiceOptions options = ServiceLoop::Parse(argc, argv);
  if (options.help) {
    std::cout << ServiceLoop::Usage("qorc");
    return 0;
  }
  if (!options.error.empty()) {
    std::cerr << "qorc: " << options.error << "\n" << ServiceLoop::Usage("qorc");
    return 2;
  }
  if (const std::string notSetUp = setup::ComputerSetup::NotSetUpLine("qorc"); !notSetUp.empty()) {
    std::cerr << notSetUp << "\n";
    return 1;
  }
  host::SetProgramName("QORC");
  const auto instance = host::InstanceLock::Take("QORC");
  if (!instance) {
    // With --once (a scheduled run) the running instance handles what is pending.
    if (options.once) {
      std::cout << "qorc: a console is already running on this computer; it handles what is pending\n";
      return 0;
    }
    std::cerr << "qorc: a console is already running on this computer\n";
    return 1;
  }
  // The address is asked for on every text; it does not change while the program runs.
  status::SetLocalIdCache(true);
  ServiceLoop::InstallSignalHandlers();
  cfp::CompanionLog log("QORC.log");
  log.SetEcho(options.verbose);
  console::Console console(std::cout, log);
  console.Start();
  // Idle polls pause --poll-ms; a text arriving ends the pause at once.
  host::ChangeWatcher wake;
  console.WatchInputs(wake);
  ServiceLoop::RunPolling(options, [&] { return console.Poll(); }, &wake);
  console.Stop();
  return 0;
}
