/*
 * Parses every argument after the first into SetupOptions, reporting a failure as a usage error,
 * then runs ComputerSetup with stdout and stderr.
 */
#include "Commands.h"

#include "companions/ComputerSetup.h"

#include <iostream>

namespace qor::cli {

int RunInit(const Invocation& inv) {
  companions::SetupOptions options;
  std::string error;
  const std::vector<std::string> args(inv.args.begin() + 1, inv.args.end());
  if (!companions::ComputerSetup::ParseArgs(args, options, error)) return UsageError(error);
  return companions::ComputerSetup::Run(options, std::cout, std::cerr);
}

}  // namespace qor::cli
