#include "Commands.h"

// Placeholder until this command group is built.
namespace qor::cli {
int RunUrl(const Invocation&) { return UsageError("this command is not built yet"); }
int RunSendConsole(const Invocation&) { return UsageError("this command is not built yet"); }
int RunReceive(const Invocation&) { return UsageError("this command is not built yet"); }
int RunTransfer(const Invocation&) { return UsageError("this command is not built yet"); }
}  // namespace qor::cli
