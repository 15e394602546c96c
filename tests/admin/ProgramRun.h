#pragma once
// Runs a built family program as a user would from a shell, with the environment the case
// needs (which computer, which home) and stdout and stderr kept apart.
#include "support/Processes.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qor::test {

struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};

// args[0] is a program of BinDir(). env: variables to set; one given as "" is removed. Nothing
// of this process's computer leaks in: QOR_PREFIX and its kin come only from env.
inline ProgramRun RunProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                             const std::string& stdinText = {}) {
  std::vector<std::string> names = {"QOR_PREFIX", "QOR", "TEMP", "TMP", "QOR_PROGRAM_DIR"};
  for (const auto& [name, value] : env) names.push_back(name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  for (const auto& name : names) {
    const char* v = std::getenv(name.c_str());
    saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    ::unsetenv(name.c_str());
  }
  for (const auto& [name, value] : env)
    if (!value.empty()) ::setenv(name.c_str(), value.c_str(), 1);
  const Ran r = Run(args, stdinText);
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else ::unsetenv(it->first.c_str());
  }
  return {r.rc, r.out, r.err};
}

inline int LineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace qor::test
