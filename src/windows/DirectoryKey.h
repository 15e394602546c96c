#pragma once
// How the windows' models compare names and directories typed, listed and reported by peers.
#include "host/Prefix.h"

#include <string>
#include <string_view>

namespace qor::windows {

// A name as compared: trimmed and upper-cased.
inline std::string Key(std::string_view s) { return host::Upper(host::Trim(s)); }

// A directory as compared, without its closing backslashes: a file dropped at a root arrives as
// "C:\\x" from a local browser and as "C:\x" from a peer's remote browser, and both are in "C:\".
inline std::string DirectoryKey(std::string_view dir) {
  std::string k = Key(dir);
  while (!k.empty() && k.back() == '\\') k.pop_back();
  return k;
}

}  // namespace qor::windows
