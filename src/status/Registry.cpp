#include "status/Status.h"

namespace qor::status {
void LocateStatus() {}
std::string StatusPath() { return {}; }
void RegisterApp(const std::string&) {}
void UnregisterApp(const std::string&) {}
void SetAppInfo(const std::string&, const std::string&, const std::string&) {}
bool IsAppInstalled(const std::string&) { return false; }
bool IsAppRunning(const std::string&) { return false; }
std::string LocalId() { return {}; }
void SetLocalIdCache(bool) {}
int Pulse() { return 1000; }
void ResetForTests() {}
}  // namespace qor::status
