/*
 * Answers questions about the running program's surroundings: environment values, the family
 * program's name and directory, the host's name, and executables installed beside the running one.
 * The name is one mutex-guarded global, "KELO" until SetProgramName changes it, and ProgramDir
 * reads it to pick the directory.
 */
#include "host/Environment.h"

#include "host/FileOps.h"
#include "host/Prefix.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::host {
namespace {
std::mutex g_mutex;
std::string g_programName = "KELO";
}  // namespace

std::string Env(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v || !*v) return {};
  std::string s(v);
  // Only a value that starts with a slash is tried as a host path; when WinPath maps it to
  // nothing, the value comes back as written.
  if (s[0] == '/') {
    std::string w = WinPath(s);
    if (!w.empty()) return w;
  }
  return s;
}

void SetProgramName(std::string_view appName) {
  std::lock_guard lock(g_mutex);
  g_programName = Upper(appName);
}

const std::string& ProgramName() {
  std::lock_guard lock(g_mutex);
  return g_programName;
}

std::string ProgramDirOf(std::string_view appName) {
  std::string dir = Env("QOR_PROGRAM_DIR");
  // Trailing backslashes are then cut while more than three characters remain, so "D:\APPS\"
  // becomes "D:\APPS" but "C:\" keeps its own.
  if (dir.empty()) dir = "C:\\QOR\\" + Upper(appName);
  while (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  if (!IsDirectory(dir)) (void)MakeDirectories(dir);
  return dir;
}

std::string ProgramDir() { return ProgramDirOf(ProgramName()); }

std::string ExecutableHostPath() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminating NUL, so the string is built from the count it returns.
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string{};
}

std::string ExecutableHostDir() {
  const std::string p = ExecutableHostPath();
  const auto slash = p.rfind('/');
  return slash == std::string::npos ? std::string{} : p.substr(0, slash);
}

std::string HostName() {
  char buf[256] = {};
  // The buffer is zeroed and one byte short of it is passed, so the name always ends in NUL.
  if (::gethostname(buf, sizeof buf - 1) != 0 || !buf[0]) return "localhost";
  return buf;
}

std::string FamilyExecutable(std::string_view exeName) {
  std::string want(exeName);
  // A trailing ".EXE" in any letter case is cut: "qorc.Exe" looks for "qorc".
  if (want.size() > 4 && EqualsNoCase(std::string_view(want).substr(want.size() - 4), ".EXE"))
    want.resize(want.size() - 4);
  // KELO is the desktop program's short name; its executable is kelodesk.
  if (EqualsNoCase(want, "KELO")) want = "kelodesk";
  const std::string dir = ExecutableHostDir();
  if (dir.empty() || want.empty()) return {};
  DIR* d = ::opendir(dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    // When several names match without case, the bytewise smallest wins, so the answer does not
    // depend on readdir's order.
    if (EqualsNoCase(e->d_name, want) && (found.empty() || std::string_view(e->d_name) < found)) found = e->d_name;
  }
  ::closedir(d);
  if (found.empty()) return {};
  std::string full = dir + "/" + found;
  return ::access(full.c_str(), X_OK) == 0 ? full : std::string{};
}

}  // namespace qor::host
