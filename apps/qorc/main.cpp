// qorc, the family's console: delivers texts between programs and computers of the cluster.
#include "cfp/CompanionLog.h"
#include "console/Console.h"
#include "host/ChangeWatcher.h"
#include "host/ServiceLoop.h"
#include "setup/ServiceStart.h"
#include "status/Status.h"

#include <iostream>

int main(int argc, char** argv) {
  using namespace qor;
  using host::ServiceLoop;
  const setup::ServiceStart start = setup::StartService(argc, argv, {"qorc", "QORC", "a console"});
  if (start.exitCode >= 0) return start.exitCode;
  const host::ServiceOptions& options = start.options;
  // The address is asked for on every text; it does not change while the program runs.
  status::SetLocalIdCache(true);
  ServiceLoop::InstallSignalHandlers();
  cfp::CompanionLog log("QORC.log");
  log.SetEcho(options.verbose);
  console::Console console(std::cout, log);
  console.Start();
  // Idle polls pause --poll-ms; a text arriving ends the pause at once, and while the watcher
  // sees every change of the input queue and the inbox the pause is longer.
  host::ChangeWatcher wake;
  console.WatchInputs(wake);
  // A poll takes all that waits unless a batch's limit cut it short, and the watcher reports
  // what comes while it runs: looking again at once, only to find nothing, would cost the
  // machine what the next text needs, so only a cut poll is repeated at once. Where the
  // watcher may miss a change, and for --once, any poll that took something is repeated.
  ServiceLoop::RunPolling(options, [&] {
    const int taken = console.Poll();
    return options.once || console.QueueWasCut() || !wake.SeesEveryChange() ? taken : 0;
  }, &wake, [&] { return console.MustLookAgain(); });
  console.Stop();
  return 0;
}
