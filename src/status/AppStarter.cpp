#include "status/Status.h"

namespace qor::status {
void StartApp(const std::string&, int) {}
void EnsureAppRunning(const std::string&, int) {}
}  // namespace qor::status
