// qorc, the family's console: delivers texts between programs and computers of the cluster.
#include "companions/CompanionLog.h"
#include "companions/Console.h"
#include "companions/ServiceLoop.h"
#include "host/Environment.h"
#include "status/Status.h"

#include <iostream>

int main(int argc, char** argv) {
  using namespace qor::companions;
  const ServiceOptions options = ServiceLoop::Parse(argc, argv);
  if (options.help) {
    std::cout << ServiceLoop::Usage("qorc");
    return 0;
  }
  if (!options.error.empty()) {
    std::cerr << "qorc: " << options.error << "\n" << ServiceLoop::Usage("qorc");
    return 2;
  }
  qor::host::SetProgramName("QORC");
  // The address is asked for on every text; it does not change while the program runs.
  qor::status::SetLocalIdCache(true);
  ServiceLoop::InstallSignalHandlers();
  CompanionLog log("QORC.log");
  log.SetEcho(options.verbose);
  Console console(std::cout, log);
  console.Start();
  ServiceLoop::Run(options, [&] { return console.Poll(); });
  console.Stop();
  return 0;
}
