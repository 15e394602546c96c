/*
 * Runs a companion service's start checks in a fixed order, and any of them can end the start.
 * Help prints usage and gives 0, an option error prints usage on stderr and gives 2, a computer
 * that is not set up gives 1, and a lock already held gives 0 under --once, else 1. Only when all
 * pass does exitCode stay -1, with instance holding the lock for main to keep.
 */
#include "setup/ServiceStart.h"

#include "host/Environment.h"
#include "setup/ComputerSetup.h"

#include <iostream>

namespace qor::setup {

ServiceStart StartService(int argc, char** argv, const ServiceName& name) {
  using host::ServiceLoop;
  ServiceStart start;
  start.options = ServiceLoop::Parse(argc, argv);
  if (start.options.help) {
    std::cout << ServiceLoop::Usage(name.program);
    start.exitCode = 0;
    return start;
  }
  if (!start.options.error.empty()) {
    std::cerr << name.program << ": " << start.options.error << "\n" << ServiceLoop::Usage(name.program);
    start.exitCode = 2;
    return start;
  }
  // Checked after parsing, so --help and usage errors still answer on a computer not yet set up;
  // checked before the lock is taken.
  if (const std::string notSetUp = ComputerSetup::NotSetUpLine(name.program); !notSetUp.empty()) {
    std::cerr << notSetUp << "\n";
    start.exitCode = 1;
    return start;
  }
  host::SetProgramName(name.appName);
  start.instance = host::InstanceLock::Take(name.appName);
  if (!start.instance) {
    // With --once (a scheduled run) the running instance handles what is pending.
    if (start.options.once) {
      std::cout << name.program << ": " << name.what << " is already running on this computer; it handles what is pending\n";
      start.exitCode = 0;
    } else {
      std::cerr << name.program << ": " << name.what << " is already running on this computer\n";
      start.exitCode = 1;
    }
  }
  return start;
}

}  // namespace qor::setup
