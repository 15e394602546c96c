// Store start-up, databank names and the switches.
#include "databank/Databank.h"
#include "databank/FaultHook.h"
#include "databank/FileProbe.h"
#include "databank/Store.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "host/Prefix.h"

namespace qor::databank {
namespace {

std::string EnvironmentTempDir() {
  for (const char* var : {"QOR", "TEMP", "TMP"}) {
    std::string v = host::Env(var);
    if (!v.empty()) return v;
  }
  return host::ProgramDir();
}

}  // namespace

void InitDatabanks() {
  StoreGuard guard;
  auto& s = Store::Get().state;
  s.initialising = true;
  // Until the locator has answered, a rewrite it triggers (an empty "Temporary path" entry is
  // removed by the read) needs somewhere to put its swap file.
  const std::string fallback = EnvironmentTempDir();
  if (s.tempDir.empty()) s.tempDir = fallback;
  std::string t = Query(kFileLoc, "Temporary path");
  const bool locatorLacked = t.empty();
  if (locatorLacked) t = fallback;
  s.tempDir = t;
  // Swap files go there, so it must exist before the first write.
  if (!host::IsDirectory(s.tempDir)) (void)host::MakeDirectories(s.tempDir);
  // Every later start, and every other program of the family, then uses the same directory.
  if (locatorLacked) (void)Set(kFileLoc, "Temporary path", t);
  s.programDir = host::ProgramDir();
  s.initialising = false;
}

std::string ResolveDatabankPath(const std::string& name) {
  StoreGuard guard;
  auto& s = Store::Get().state;
  if (!s.noCache && s.hasRemembered && name == s.rememberedName) return s.rememberedPath;
  if (s.tempDir.empty() && !s.initialising) InitDatabanks();
  std::string path;
  if (!s.programDir.empty() && name.find(':') == std::string::npos) {
    path = s.programDir;
    path += '\\';
  }
  path += name;
  if (!path.empty() && path.front() == '\\') path = s.tempDir + path;
  if (!path.empty() && path.back() == '\\') path.clear();  // a directory is never a databank
  s.hasRemembered = true;
  s.rememberedName = name;
  s.rememberedPath = path;
  return path;
}

std::string NextFreeNumberedName(std::string& directory) {
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  for (long long n = 1;; ++n) {
    std::string candidate = directory + std::to_string(n);
    if (!host::Exists(candidate)) return candidate;
  }
}

std::string TemporaryDirectory() {
  StoreGuard guard;
  return Store::Get().state.tempDir;
}
std::string ProgramDirectory() {
  StoreGuard guard;
  return Store::Get().state.programDir;
}

void SetNoCache(bool on) {
  StoreGuard guard;
  Store::Get().state.noCache = on;
}
void SetNoWriteCache(bool on) {
  StoreGuard guard;
  Store::Get().state.noWriteCache = on;
}

void ResetForTests() {
  StoreGuard guard;
  Store::Get().Reset();
}

}  // namespace qor::databank
