#pragma once
// Runs a built family program as a user would from a shell: its own environment, stdout and
// stderr kept apart, the exit code.
#include "support/KeloComputer.h"
#include "support/Processes.h"

#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <vector>

namespace qor::test {

struct ProgramRun {
  int exitCode = -1;
  std::string out, err;
};

// args[0] is a program of BinDir(). env: variables to set; a variable given as "" is removed.
// Nothing of this process's computer leaks in: QOR_PREFIX and its kin come only from env.
inline ProgramRun RunProgram(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                             const std::string& scratchDir, const std::string& stdinText = {}) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('='));
    if (name == "QOR_PREFIX" || name == "QOR" || name == "TEMP" || name == "TMP" || name == "QOR_PROGRAM_DIR" ||
        env.count(name))
      continue;
    vars.push_back(v);
  }
  for (const auto& [name, value] : env)
    if (!value.empty()) vars.push_back(name + "=" + value);
  const std::string exe = BinDir() + "/" + args[0];
  const std::string inPath = scratchDir + "/stdin", outPath = scratchDir + "/stdout", errPath = scratchDir + "/stderr";
  {
    const int fd = ::open(inPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      (void)!::write(fd, stdinText.data(), stdinText.size());
      ::close(fd);
    }
  }
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, inPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ProgramRun run;
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return run;
  run.exitCode = WaitExit(pid);
  run.out = ReadHostFile(outPath);
  run.err = ReadHostFile(errPath);
  return run;
}

inline int LineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

}  // namespace qor::test
