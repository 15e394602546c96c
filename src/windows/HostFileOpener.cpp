#include "windows/HostFileOpener.h"

#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace qor::windows {

HostFileOpener::HostFileOpener(std::vector<std::string> argvPrefix) : argv_(std::move(argvPrefix)) {}

bool HostFileOpener::Open(const std::string& hostPath) {
  if (argv_.empty() || hostPath.empty()) return false;
  std::vector<std::string> args = argv_;
  args.push_back(hostPath);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  // Not waited for by the caller; reap it in the background so it leaves no zombie.
  std::thread([pid] { int st = 0; waitpid(pid, &st, 0); }).detach();
  return true;
}

}  // namespace qor::windows
