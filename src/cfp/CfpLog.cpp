#include "cfp/Cfp.h"

namespace qor::cfp {
void WriteLog(const std::string&, const std::string&) {}
void AppendLine(std::string&, const std::string&) {}
void StartCfpLog(bool) {}
void SetCfpLog(bool) {}
bool CfpLogOn() { return false; }
void LogCfp(const std::string&) {}
}  // namespace qor::cfp
