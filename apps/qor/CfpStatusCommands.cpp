#include "Commands.h"

// Placeholder until this command group is built.
namespace qor::cli {
int RunCfp(const Invocation&) { return UsageError("this command is not built yet"); }
int RunStatus(const Invocation&) { return UsageError("this command is not built yet"); }
}  // namespace qor::cli
