#include "cfp/Cfp.h"
#include "cfp/RewriteHook.h"
#include "cfp/SwapName.h"

#include "databank/Databank.h"
#include "host/Clock.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "host/Numbers.h"
#include "host/Prefix.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace qor::cfp {
namespace {

struct AccessState {
  std::string tempDir;
  bool initialising = false;
  bool resolvedOnce = false;
  std::string previousName;
  std::string previousResult;
};

std::recursive_mutex g_mutex;
AccessState g_state;

std::string Hex(unsigned long long n) {
  char b[24];
  std::snprintf(b, sizeof b, "%llX", n);
  return b;
}

}  // namespace

void InitInterfaceFiles() {
  std::lock_guard lock(g_mutex);
  g_state.initialising = true;
  std::string dir = db::Query(db::kFileLoc, "Temporary path");
  const bool missing = host::Trim(dir).empty();
  // The store chose the same directory from the same places (QOR, TEMP, TMP, the program
  // directory) when the locator lacked it; it failed to write it down if it is still missing.
  if (missing) dir = db::TemporaryDirectory();
  g_state.tempDir = dir;
  if (missing) (void)db::Set(db::kFileLoc, "Temporary path", dir);
  // Swap files are made here; without the directory no queue could ever lose its top entry.
  if (!host::IsDirectory(dir)) (void)host::MakeDirectories(dir);
  LogCfp("Innitialized interface file access with tempdir [" + dir + "]");
  LogCfp("   ");
  g_state.initialising = false;
}

std::string ResolveInterfacePath(const std::string& name) {
  std::lock_guard lock(g_mutex);
  if (g_state.resolvedOnce && name == g_state.previousName) return g_state.previousResult;
  if (g_state.tempDir.empty() && !g_state.initialising) InitInterfaceFiles();
  std::string full = name;
  if (full.find(':') == std::string::npos) full = host::ProgramDir() + "\\" + full;
  std::string result = (!full.empty() && full[0] == '\\') ? g_state.tempDir + full : full;
  // Name and result are remembered together, after initialising: its own log lines resolve
  // the log's name, and a pair split across them would send later log lines into this file.
  g_state.previousName = name;
  g_state.previousResult = result;
  g_state.resolvedOnce = true;
  return result;
}

std::string MakeSwapName(const std::string& path, std::string& hostSwap) {
  std::string dir;
  {
    std::lock_guard lock(g_mutex);
    dir = g_state.tempDir;
  }
  // The name part as the file system spells it, since lookups ignore letter case.
  std::string f;
  const std::string hostPath = host::HostPath(path);
  if (!hostPath.empty() && host::hostfs::Exists(hostPath)) f = hostPath.substr(hostPath.rfind('/') + 1);
  // Candidates are tested in the host directory directly: mapping each name afresh would
  // search the directory for other spellings of a name that is new anyway.
  const std::string hostDir = host::HostPath(dir);
  for (unsigned long long n = 1;; ++n) {
    const auto r = static_cast<unsigned long long>(host::RoundHalfEven(host::Rnd() * 4095.0));
    const std::string name = "CFP." + f + "." + Hex(n) + "." + Hex(r) + ".TMP";
    hostSwap = hostDir.empty() ? std::string{} : hostDir + "/" + name;
    if (hostSwap.empty() || !host::hostfs::Stat(hostSwap)) return dir + "\\" + name;
  }
}

std::string MakeSwapName(const std::string& path) {
  std::string hostSwap;
  return MakeSwapName(path, hostSwap);
}

std::string InterfaceTempDirectory() {
  std::lock_guard lock(g_mutex);
  return g_state.tempDir;
}

void ResetForTests() {
  {
    std::lock_guard lock(g_mutex);
    g_state = AccessState{};
  }
  SetCfpLog(false);
  SetRewriteHookForTests(nullptr);
}

}  // namespace qor::cfp
