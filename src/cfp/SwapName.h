#pragma once
// Inside the interface-file module: a swap name together with the host path it maps to.
#include <string>

namespace qor::cfp {

// MakeSwapName that also gives the host path of the name (empty when the temporary
// directory has no host location).
std::string MakeSwapName(const std::string& path, std::string& hostSwap);

}  // namespace qor::cfp
