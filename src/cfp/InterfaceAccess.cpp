#include "cfp/Cfp.h"

namespace qor::cfp {
void InitInterfaceFiles() {}
std::string ResolveInterfacePath(const std::string& name) { return name; }
std::string MakeSwapName(const std::string&) { return {}; }
std::string InterfaceTempDirectory() { return {}; }
void ResetForTests() {}
}  // namespace qor::cfp
