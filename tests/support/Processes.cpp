#include "support/Processes.h"

#include "support/Files.h"

#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif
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

// Where a child's standard streams go: a file name each, empty to inherit; errToOut sends stderr
// to wherever stdout goes.
struct Streams {
  std::string in, out, err;
  bool errToOut = false;
};

// Starts BinDir()/args[0]. On Linux the child is tied to the thread that starts it (tests start
// programs from their main thread): when a test dies (a
// crash, a time-out's SIGKILL) its servers get SIGTERM instead of living on and holding the
// machine's cores and the test's folders. Everything the child needs is built before fork, so
// the child calls only async-signal-safe functions.
pid_t Spawn(const std::vector<std::string>& args, const TempPrefix* computer, const Streams& streams) {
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
  char* const* const envv = computer ? envp.data() : environ;
  // A program that cannot run is told at once, as before the fork, not by an exit code later.
  if (::access(exe.c_str(), X_OK) != 0) return -1;
  // The output files are emptied before the child exists, so that whoever reads one as soon
  // as this returns (polling for a line) never finds what an earlier run left in it.
  for (const std::string* file : {&streams.out, &streams.err}) {
    if (file->empty()) continue;
    const int f = ::open(file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (f >= 0) ::close(f);
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;  // parent, or -1 when fork failed
#ifdef __linux__
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);  // the test died before the tie was made
#else
  (void)parent;
#endif
  const auto redirect = [](const std::string& file, int fd, int flags) {
    if (file.empty()) return;
    const int f = ::open(file.c_str(), flags, 0644);
    if (f < 0) ::_exit(127);
    if (f != fd) {
      ::dup2(f, fd);
      ::close(f);
    }
  };
  redirect(streams.in, 0, O_RDONLY);
  redirect(streams.out, 1, O_WRONLY | O_CREAT | O_TRUNC);
  if (streams.errToOut)
    ::dup2(1, 2);
  else
    redirect(streams.err, 2, O_WRONLY | O_CREAT | O_TRUNC);
  ::execve(exe.c_str(), argv.data(), envv);
  ::_exit(127);
}

}  // namespace

pid_t SpawnOn(const TempPrefix* computer, const std::vector<std::string>& args, const std::string& out) {
  Streams s;
  s.out = out;
  s.errToOut = true;
  return Spawn(args, computer, s);
}

int WaitExit(pid_t pid) {
  // pid <= 0 would wait for any child (or a process group), reaping one that is not ours.
  if (pid <= 0) return -1;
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
  const pid_t pid = Spawn(args, nullptr, Streams{in, out, err});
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
