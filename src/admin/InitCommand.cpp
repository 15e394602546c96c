/*
 * Runs qor init: the words after the command word go to ComputerSetup::ParseArgs, a parse error
 * exits 2 with its message, otherwise Run's exit code is returned.
 */
#include "admin/Commands.h"

#include "setup/ComputerSetup.h"

#include <iostream>

namespace qor::admin {

int RunInit(const Invocation& inv) {
  setup::SetupOptions options;
  std::string error;
  const std::vector<std::string> args(inv.args.begin() + 1, inv.args.end());
  if (!setup::ComputerSetup::ParseArgs(args, options, error)) return UsageError(error);
  return setup::ComputerSetup::Run(options, std::cout, std::cerr);
}

}  // namespace qor::admin
