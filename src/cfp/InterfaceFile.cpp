#include "cfp/Cfp.h"

namespace qor::cfp {
void WriteEntry(std::string&, const std::string&) {}
std::string ReadTopEntry(std::string&) { return {}; }
void DeleteTopEntry(const std::string&) {}
}  // namespace qor::cfp
