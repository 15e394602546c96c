#pragma once
// Process-wide state of the databank store: its directories, the name memory of the resolver
// and the switches. One instance per process; every databank operation reads it.
#include <string>

namespace qor::db {

class StoreState {
 public:
  static StoreState& Get();

  std::string tempDir;     // swap files and default shared files; empty until InitDatabanks
  std::string programDir;  // without trailing backslash; empty until InitDatabanks
  bool initialising = false;
  bool hasRemembered = false;
  std::string rememberedName;
  std::string rememberedPath;
  bool noCache = false;
  bool noWriteCache = false;
  bool ioLog = false;

  void Reset() { *this = StoreState(); }
};

}  // namespace qor::db
