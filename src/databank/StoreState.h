#pragma once
// The store's directories, the name memory of the resolver and the switches; part of the one
// Store object (Store.h), which owns it.
#include <string>

namespace qor::databank {

struct StoreState {
  std::string tempDir;     // swap files and default shared files; empty until InitDatabanks
  std::string programDir;  // without trailing backslash; empty until InitDatabanks
  bool initialising = false;
  bool hasRemembered = false;
  std::string rememberedName;
  std::string rememberedPath;
  bool noCache = false;
  bool noWriteCache = false;
  bool ioLog = false;
};

}  // namespace qor::databank
