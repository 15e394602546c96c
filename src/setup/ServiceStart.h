#pragma once
// How a companion service (the console, the transfer service) starts: its options, the check that
// this computer is set up, and its one-instance lock, with the same words and exit codes for each.
#include "host/InstanceLock.h"
#include "host/ServiceLoop.h"

#include <optional>
#include <string>

namespace qor::setup {

struct ServiceName {
  std::string program;  // the command, as in its messages: "oska"
  std::string appName;  // its program directory and lock: "OSKA"
  std::string what;     // "a transfer service", for "... is already running on this computer"
};

struct ServiceStart {
  host::ServiceOptions options;
  std::optional<host::InstanceLock> instance;
  int exitCode = -1;  // 0 or more: main returns it at once, having said why
};

ServiceStart StartService(int argc, char** argv, const ServiceName& name);

}  // namespace qor::setup
