#pragma once
// Running the built family programs, as this computer or as another one: every child gets an
// argument vector (never a shell) and sees only its own prefix.
#include "support/TempPrefix.h"
#include "support/Wait.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace qor::test {

// This process's environment, with the computer's prefix and nothing of another computer's.
std::vector<std::string> EnvFor(const TempPrefix& computer);

// Starts a built executable (args[0] is its name in BinDir()) with stdout and stderr in `out`.
// computer: the prefix it runs on; nullptr: this process's environment as it stands.
pid_t SpawnOn(const TempPrefix* computer, const std::vector<std::string>& args, const std::string& out);
inline pid_t SpawnOn(const TempPrefix& computer, const std::vector<std::string>& args, const std::string& out) {
  return SpawnOn(&computer, args, out);
}
// Exit code (128 + signal when killed), -1 when it cannot be waited for.
int WaitExit(pid_t pid);
inline int RunOn(const TempPrefix& computer, const std::vector<std::string>& args, const std::string& out) {
  const pid_t pid = SpawnOn(computer, args, out);
  return pid > 0 ? WaitExit(pid) : -1;
}

// A built executable run to its end in this process's environment, `input` on its stdin.
struct Ran {
  int rc = -1;
  std::string out, err;
};
Ran Run(const std::vector<std::string>& args, const std::string& input = "");

// Peak resident set size of a running process in KiB (VmHWM), -1 when unknown.
long PeakRssKb(pid_t pid);

// Started processes, stopped with SIGTERM when the holder goes.
struct Daemons {
  std::vector<pid_t> pids;
  pid_t Start(const TempPrefix& computer, const std::vector<std::string>& args, const std::string& out);
  int Stop(pid_t p);
  ~Daemons();
};

}  // namespace qor::test
