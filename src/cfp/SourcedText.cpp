#include "cfp/Cfp.h"

namespace qor::cfp {
std::string AddSource(std::string&, const std::string&) { return {}; }
SourcedText SplitSource(const std::string& entryText) { return {{}, entryText}; }
}  // namespace qor::cfp
