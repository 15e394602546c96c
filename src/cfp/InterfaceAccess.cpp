#include "cfp/Cfp.h"
#include "cfp/CfpState.h"
#include "cfp/SwapName.h"

#include "databank/Databank.h"
#include "host/Clock.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "host/Numbers.h"
#include "host/Prefix.h"

#include <cmath>
#include <cstdio>

namespace qor::cfp {
namespace {

std::string Hex(unsigned long long n) {
  char b[24];
  std::snprintf(b, sizeof b, "%llX", n);
  return b;
}

}  // namespace

void InitInterfaceFiles() {
  CfpState::Guard guard;
  CfpState& s = CfpState::Get();
  s.initialising = true;
  std::string dir = databank::Query(databank::kFileLoc, "Temporary path");
  const bool missing = host::Trim(dir).empty();
  // The store chose the same directory from the same places (QOR, TEMP, TMP, the program
  // directory) when the locator lacked it; it failed to write it down if it is still missing.
  if (missing) dir = databank::TemporaryDirectory();
  s.tempDir = dir;
  if (missing) (void)databank::Set(databank::kFileLoc, "Temporary path", dir);
  // Swap files are made here; without the directory no queue could ever lose its top entry.
  if (!host::IsDirectory(dir)) (void)host::MakeDirectories(dir);
  LogCfp("Innitialized interface file access with tempdir [" + dir + "]");
  LogCfp("   ");
  s.initialising = false;
}

std::string ResolveInterfacePath(const std::string& name) {
  CfpState::Guard guard;
  CfpState& s = CfpState::Get();
  if (s.resolvedOnce && name == s.previousName) return s.previousResult;
  if (s.tempDir.empty() && !s.initialising) InitInterfaceFiles();
  std::string full = name;
  if (full.find(':') == std::string::npos) full = host::ProgramDir() + "\\" + full;
  std::string result = (!full.empty() && full[0] == '\\') ? s.tempDir + full : full;
  // Name and result are remembered together, after initialising: its own log lines resolve
  // the log's name, and a pair split across them would send later log lines into this file.
  s.previousName = name;
  s.previousResult = result;
  s.resolvedOnce = true;
  return result;
}

std::string MakeSwapName(const std::string& path, std::string& hostSwap) {
  std::string dir;
  {
    CfpState::Guard guard;
    dir = CfpState::Get().tempDir;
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
  CfpState::Guard guard;
  return CfpState::Get().tempDir;
}

void ResetForTests() {
  CfpState::Guard guard;
  CfpState::Get().Reset();
}

}  // namespace qor::cfp
