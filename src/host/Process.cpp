/*
 * Starts a program without waiting for it; a detached thread reaps the child so it does not linger
 * as a zombie.
 */
#include "host/Process.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace qor::host {

bool StartDetached(const std::vector<std::string>& args, bool searchPath) {
  if (args.empty() || args[0].empty()) return false;
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // searchPath looks args[0] up in PATH; either way the child inherits this environment, and a
  // spawn failure returns false.
  const int rc = searchPath ? ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)
                            : ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return false;
  std::thread([pid] {
    int status = 0;
    // Retries only when interrupted.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace qor::host
