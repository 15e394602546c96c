// oska, the family's messaging component and file-transfer service.
#include "companions/CompanionLog.h"
#include "companions/ServiceLoop.h"
#include "companions/TransferService.h"
#include "host/Environment.h"
#include "status/Status.h"

#include <iostream>

int main(int argc, char** argv) {
  using namespace qor::companions;
  const ServiceOptions options = ServiceLoop::Parse(argc, argv);
  if (options.help) {
    std::cout << ServiceLoop::Usage("oska");
    return 0;
  }
  if (!options.error.empty()) {
    std::cerr << "oska: " << options.error << "\n" << ServiceLoop::Usage("oska");
    return 2;
  }
  qor::host::SetProgramName("OSKA");
  // The address is asked for on every text; it does not change while the program runs.
  qor::status::SetLocalIdCache(true);
  ServiceLoop::InstallSignalHandlers();
  CompanionLog log("OSKA.log");
  log.SetEcho(options.verbose);
  TransferService service(log);
  service.Start();
  ServiceLoop::Run(options, [&] { return service.Poll(); });
  service.Stop();
  return 0;
}
