// mender: repairs an overgrown STATUS databank, then exits.
#include "cfp/CompanionLog.h"
#include "host/Environment.h"
#include "host/Prefix.h"
#include "status/StatusMender.h"

#include <cstring>
#include <iostream>

namespace {
const char* kUsage =
    "usage: mender [--status PATH] [--minimized]\n"
    "  Rewrites the STATUS databank keeping the first entry of every key, dropping blank and\n"
    "  malformed lines. PATH is a Windows path (C:\\...) or a host path; the default is the\n"
    "  databank FileLoc names under \"STATUS\". The computer is $QOR_PREFIX (default ~/.qor).\n";
}

// Returns 0 after help or a repair, 2 on a bad argument or a host path on no drive, and 1 when the
// mend fails.
int main(int argc, char** argv) {
  using namespace qor;
  using status::MendResult;
  using status::StatusMender;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::cout << kUsage;
      return 0;
    }
    // Programs that start Mender ask for a minimized window without focus; it has no window.
    if (std::strcmp(argv[i], "--minimized") == 0) continue;
    // A --status with nothing after it, or repeated once a nonempty path is held, falls through to
    // the usage error.
    if (std::strcmp(argv[i], "--status") == 0 && i + 1 < argc && !path.size()) {
      path = argv[++i];
      continue;
    }
    std::cerr << "mender: unexpected argument '" << argv[i] << "'\n" << kUsage;
    return 2;
  }
  host::SetProgramName("MENDER");
  // Only a path starting with '/' is taken as a host path and turned into its Windows form; any
  // other path is used as given.
  if (!path.empty() && path[0] == '/') {
    const std::string win = host::WinPath(path);
    if (win.empty()) {
      std::cerr << "mender: " << path << " lies on no drive of this computer\n";
      return 2;
    }
    path = win;
  }
  if (path.empty()) path = StatusMender::StatusPathFromFileLoc();
  cfp::CompanionLog log("MENDER.log");
  // The running mark is set just before the mend and cleared right after it, before the result is
  // checked, so a failed mend clears it too.
  StatusMender::MarkRunning(path, true);
  const MendResult r = StatusMender::Mend(path);
  StatusMender::MarkRunning(path, false);
  if (!r.done) {
    log.Write("STATUS not repaired: " + r.problem);
    std::cerr << "mender: " << r.problem << "\n";
    return 1;
  }
  // For example: "Repaired C:\X: 500 lines, 40000 bytes -> 120 entries, 9000 bytes", written to
  // MENDER.log and stdout alike.
  const std::string summary = "Repaired " + path + ": " + std::to_string(r.linesBefore) + " lines, " +
                              std::to_string(r.bytesBefore) + " bytes -> " + std::to_string(r.linesKept) +
                              " entries, " + std::to_string(r.bytesAfter) + " bytes";
  log.Write(summary);
  std::cout << summary << "\n";
  return 0;
}
