#include "support/Processes.h"

#include "support/Files.h"

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qor::test {

std::vector<std::string> EnvFor(const TempPrefix& computer) {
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

namespace {

// Starts BinDir()/args[0]; `actions` says where its standard streams go.
pid_t Spawn(const std::vector<std::string>& args, const TempPrefix* computer, posix_spawn_file_actions_t* actions) {
  const std::string exe = BinDir() + "/" + args[0];
  std::vector<std::string> own = args;
  own[0] = exe;
  std::vector<char*> argv;
  for (auto& a : own) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  std::vector<char*> envp;
  if (computer) {
    env = EnvFor(*computer);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), actions, nullptr, argv.data(), computer ? envp.data() : environ);
  return rc == 0 ? pid : -1;
}

}  // namespace

pid_t SpawnOn(const TempPrefix* computer, const std::vector<std::string>& args, const std::string& out) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  const pid_t pid = Spawn(args, computer, &fa);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

int WaitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Ran Run(const std::vector<std::string>& args, const std::string& input) {
  // Output goes into files rather than pipes: nothing waits on a full pipe, however much a
  // program writes.
  static std::atomic<int> counter{0};
  char dir[] = "/tmp/kelo-run-XXXXXX";
  Ran r;
  if (!::mkdtemp(dir)) return r;
  const std::string base = std::string(dir) + "/" + std::to_string(counter++);
  const std::string in = base + ".in", out = base + ".out", err = base + ".err";
  {
    const int fd = ::open(in.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      (void)!::write(fd, input.data(), input.size());
      ::close(fd);
    }
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t pid = Spawn(args, nullptr, &fa);
  posix_spawn_file_actions_destroy(&fa);
  if (pid > 0) {
    r.rc = WaitExit(pid);
    r.out = ReadHostFile(out);
    r.err = ReadHostFile(err);
  }
  for (const auto& f : {in, out, err}) ::unlink(f.c_str());
  ::rmdir(dir);
  return r;
}

pid_t Daemons::Start(const TempPrefix& computer, const std::vector<std::string>& args, const std::string& out) {
  const pid_t p = SpawnOn(computer, args, out);
  pids.push_back(p);
  return p;
}

int Daemons::Stop(pid_t p) {
  if (p <= 0) return -1;
  ::kill(p, SIGTERM);
  const int rc = WaitExit(p);
  for (auto& q : pids)
    if (q == p) q = -1;
  return rc;
}

Daemons::~Daemons() {
  for (pid_t p : pids)
    if (p > 0) {
      ::kill(p, SIGTERM);
      WaitExit(p);
    }
}

long PeakRssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace qor::test
