#pragma once
// Running the built family programs as another computer: each child sees only its own prefix.
#include "support/TempPrefix.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace qor::test {

// This process's environment, with the computer's prefix and nothing of another computer's.
inline std::vector<std::string> EnvFor(const TempPrefix& computer) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    const std::string name = v.substr(0, v.find('='));
    if (name == "QOR_PREFIX" || name == "QOR" || name == "TEMP" || name == "TMP" || name == "QOR_PROGRAM_DIR") continue;
    env.push_back(v);
  }
  env.push_back("QOR_PREFIX=" + computer.prefix());
  return env;
}

// Starts a built executable (args[0] is its name in BinDir()) with stdout and stderr in `out`.
inline pid_t SpawnOn(const TempPrefix& computer, const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> env = EnvFor(computer);
  const std::string exe = BinDir() + "/" + args[0];
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (std::size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

inline int WaitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int RunOn(const TempPrefix& computer, const std::vector<std::string>& args, const std::string& out) {
  const pid_t pid = SpawnOn(computer, args, out);
  return pid > 0 ? WaitExit(pid) : -1;
}

// Polls a condition until it holds or the deadline passes.
inline bool WaitUntil(const std::function<bool()>& condition, double seconds = 30) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return condition();
}

// Started processes, stopped with SIGTERM when the holder goes.
struct Daemons {
  std::vector<pid_t> pids;
  pid_t Start(const TempPrefix& computer, const std::vector<std::string>& args, const std::string& out) {
    const pid_t p = SpawnOn(computer, args, out);
    pids.push_back(p);
    return p;
  }
  int Stop(pid_t p) {
    if (p <= 0) return -1;
    ::kill(p, SIGTERM);
    const int rc = WaitExit(p);
    for (auto& q : pids)
      if (q == p) q = -1;
    return rc;
  }
  ~Daemons() {
    for (pid_t p : pids)
      if (p > 0) {
        ::kill(p, SIGTERM);
        WaitExit(p);
      }
  }
};

}  // namespace qor::test
