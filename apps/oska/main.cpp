// oska, the family's messaging component and file-transfer service.
#include "cfp/CompanionLog.h"
#include "transfer/TransferService.h"
#include "host/ServiceLoop.h"
#include "setup/ServiceStart.h"
#include "status/Status.h"

int main(int argc, char** argv) {
  using namespace qor;
  using host::ServiceLoop;
  const setup::ServiceStart start = setup::StartService(argc, argv, {"oska", "OSKA", "a transfer service"});
  if (start.exitCode >= 0) return start.exitCode;
  const host::ServiceOptions& options = start.options;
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
