// oska, the family's messaging component and file-transfer service.
#include "cfp/CompanionLog.h"
#include "transfer/TransferService.h"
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
    std::cout << ServiceLoop::Usage("oska");
    return 0;
  }
  if (!options.error.empty()) {
    std::cerr << "oska: " << options.error << "\n" << ServiceLoop::Usage("oska");
    return 2;
  }
  if (const std::string notSetUp = setup::ComputerSetup::NotSetUpLine("oska"); !notSetUp.empty()) {
    std::cerr << notSetUp << "\n";
    return 1;
  }
  host::SetProgramName("OSKA");
  const auto instance = host::InstanceLock::Take("OSKA");
  if (!instance) {
    // With --once (a scheduled run) the running instance handles what is pending.
    if (options.once) {
      std::cout << "oska: a transfer service is already running on this computer; it handles what is pending\n";
      return 0;
    }
    std::cerr << "oska: a transfer service is already running on this computer\n";
    return 1;
  }
  // The address is asked for on every text; it does not change while the program runs.
  status::SetLocalIdCache(true);
  ServiceLoop::InstallSignalHandlers();
  cfp::CompanionLog log("OSKA.log");
  log.SetEcho(options.verbose);
  transfer::TransferService service(log);
  service.Start();
  ServiceLoop::RunPolling(options, [&] { return service.Poll(); });
  service.Stop();
  return 0;
}
