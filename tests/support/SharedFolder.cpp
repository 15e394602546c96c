/*
 * Builds the cluster's shared folder in one of three ways chosen by environment variables: a plain
 * host folder, a bindfs mount over a backing folder, or a loopback sshd of the test's own with one
 * sshfs mount per computer. Small helpers run external tools with their output discarded and probe
 * loopback ports. The constructor stops at the first step that cannot be done and records a skip
 * reason instead. mounted_ tracks which mount points this object mounted, so Mount, Unmount and
 * the destructor act only on those, and the destructor stops sshd only after the mounts are gone.
 */
#include "support/SharedFolder.h"

#include "support/Wait.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/prctl.h>
#endif

extern char** environ;

namespace qor::test {
namespace {

// Runs a program found on PATH with its output discarded; its exit code, or -1.
int RunQuietly(std::vector<std::string> args) {
  // argv points into the by-value args, which outlive the spawn and the wait.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  // Only stdout and stderr go to /dev/null; stdin stays inherited.
  posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp searches PATH for argv[0], so a bare program name works here.
  const int rc = posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&io);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  // A child killed by a signal counts as failure (-1), the same as a spawn that never started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  // /usr/sbin and /sbin are tried after PATH so that programs kept in the sbin folders, sshd among
  // them, are found even when PATH leaves those folders out.
  std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin";
  // The bound includes dirs.size() so the segment after the last colon is also tried; empty
  // segments, as from "::", are skipped rather than read as the current folder.
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
    const std::string dir = dirs.substr(at, colon - at);
    if (!dir.empty() && ::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    at = colon + 1;
  }
  return false;
}

// Returns the first executable hit among fixed system folders, else the bare name; StartServer
// uses execv, which does no PATH search, so a bare name there ends in exit 127.
std::string Which(const std::string& program) {
  for (const char* dir : {"/usr/sbin/", "/usr/bin/", "/sbin/", "/bin/", "/usr/local/sbin/", "/usr/local/bin/"})
    if (::access((dir + program).c_str(), X_OK) == 0) return dir + program;
  return program;
}

int FreeLoopbackPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // Port 0 (left zero by the value-initialization) lets the kernel choose an unused loopback port,
  // which getsockname then reads back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  // The socket is already closed, so the port is only known free at the moment of the check.
  return port;
}

// True when a connect to the loopback port completes, which StartSsh takes as the sign that sshd
// is listening.
bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// Starts a server tied to this thread (it gets SIGTERM should the test die), output into log.
pid_t StartServer(std::vector<std::string> args, const std::string& log) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The parent's pid is taken before fork so the child can tell whether it was orphaned before
  // PR_SET_PDEATHSIG took effect; such a child exits 127 at once.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
#ifdef __linux__
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
#else
  (void)parent;
#endif
  // If the log cannot be opened the server still runs, writing to the test's own streams.
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (out >= 0) {
    ::dup2(out, 1);
    ::dup2(out, 2);
  }
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

}  // namespace

SharedFolder::SharedFolder(const TempPrefix& owner) {
  const char* fuse = std::getenv("KELO_TEST_SHARE_ON_FUSE");
  const char* ssh = std::getenv("KELO_TEST_SHARE_ON_SSHFS");
  // Only the exact value "1" turns a mode on; when both are set, the sshfs branch is taken first.
  fuse_ = fuse && std::string(fuse) == "1";
  sshfs_ = ssh && std::string(ssh) == "1";
  if (!fuse_ && !sshfs_) {
    // Backing and path are one folder here, and mounted_ stays empty, so the destructor unmounts
    // nothing.
    mounts_[0] = backing_ = owner.MakeHostDir("share");
    return;
  }
  const std::string what = sshfs_ ? "the share over SSH (sshfs)" : "the share on FUSE";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    skip_ = what + " was asked for, but /dev/fuse is missing or not usable here";
    return;
  }
  backing_ = owner.MakeHostDir("share-backing");
  if (sshfs_) {
    StartSsh(owner);
    return;
  }
  mounts_[0] = owner.MakeHostDir("share");
  // One flag for the one bindfs mount; it turns true only after bindfs succeeds, so a failed mount
  // is never unmounted.
  mounted_ = {false};
  if (RunQuietly({"bindfs", "--no-allow-other", backing_, mounts_[0]}) != 0) {
    skip_ = what + " was asked for, but bindfs is not installed or could not mount " + mounts_[0];
    return;
  }
  mounted_[0] = true;
}

void SharedFolder::StartSsh(const TempPrefix& owner) {
  const std::string what = "the share over SSH (sshfs)";
  for (const char* program : {"sshfs", "sshd", "ssh-keygen"})
    if (!OnPath(program)) {
      skip_ = what + " was asked for, but " + program + " is not installed (Debian: sshfs, openssh-server)";
      return;
    }
  // The key folder is made owner-only; it also holds sshd_config and sshd.log.
  dir_ = owner.MakeHostDir("ssh");
  ::chmod(dir_.c_str(), 0700);
  for (const char* key : {"host_key", "user_key"})
    if (RunQuietly({Which("ssh-keygen"), "-q", "-t", "ed25519", "-N", "", "-f", dir_ + "/" + key}) != 0) {
      skip_ = what + " was asked for, but ssh-keygen could not make a throwaway key";
      return;
    }
  // The user key's public half becomes the only authorized key.
  std::filesystem::copy_file(dir_ + "/user_key.pub", dir_ + "/authorized_keys");
  ::chmod((dir_ + "/authorized_keys").c_str(), 0600);
  const passwd* pw = ::getpwuid(::getuid());
  // Without a passwd entry or name the user falls back to "root", which AllowUsers then names.
  const std::string user = pw && pw->pw_name ? pw->pw_name : "root";
  // sshd run as root insists on its privilege separation folder, which a system without the
  // ssh service running may lack.
  if (::geteuid() == 0) ::mkdir("/run/sshd", 0755);
  // A free port now may be taken before the server binds it: a few tries.
  for (int attempt = 0; attempt < 3 && sshd_ < 0; ++attempt) {
    // A fresh port per try, since the previous one may have been taken between the check and
    // sshd's bind.
    const int port = FreeLoopbackPort();
    if (port <= 0) break;
    {
      std::ofstream conf(dir_ + "/sshd_config");
      conf << "ListenAddress 127.0.0.1\nPort " << port << "\nHostKey " << dir_ << "/host_key\n"
           << "AuthorizedKeysFile " << dir_ << "/authorized_keys\nPidFile none\n"
           << "PubkeyAuthentication yes\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
           << "StrictModes no\nUsePAM no\nPermitRootLogin prohibit-password\nAllowUsers " << user << "\n"
           << "Subsystem sftp internal-sftp\nLogLevel ERROR\n";
    }
    const pid_t pid = StartServer({Which("sshd"), "-D", "-e", "-f", dir_ + "/sshd_config"}, dir_ + "/sshd.log");
    if (pid <= 0) break;
    int status = 0;
    // WaitUntil ends early if sshd exits; Accepts is checked again so neither a server that died
    // nor a wait that ran out counts as started.
    if (WaitUntil([&] { return Accepts(port) || ::waitpid(pid, &status, WNOHANG) == pid; }) && Accepts(port)) {
      sshd_ = pid;
      // Kept without a mount point, which Mount appends per computer; -F /dev/null keeps the
      // user's own ssh configuration out.
      sshfsArgs_ = {"sshfs", "-p", std::to_string(port), "-F", "/dev/null", "-o", "IdentityFile=" + dir_ + "/user_key",
                    "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null", "-o", "BatchMode=yes",
                    user + "@127.0.0.1:" + backing_};
      break;
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
  }
  if (sshd_ < 0) {
    skip_ = what + " was asked for, but the test's sshd did not start (see " + dir_ + "/sshd.log)";
    return;
  }
  // Two mount points over the same backing folder, one for each computer; the first failed mount
  // sets the skip reason and the rest are not tried.
  mounts_ = {owner.MakeHostDir("share-a"), owner.MakeHostDir("share-b")};
  mounted_ = {false, false};
  for (int i = 0; i < 2; ++i)
    if (!Mount(i)) {
      skip_ = what + " was asked for, but sshfs could not mount " + mounts_[i];
      return;
    }
}

bool SharedFolder::Mount(int i) {
  // Already mounted returns true with nothing done; outside SSH mode it returns false, because
  // sshfs_ is false.
  if (!sshfs_ || mounted_[i]) return sshfs_;
  std::vector<std::string> args = sshfsArgs_;
  args.push_back(mounts_[i]);
  mounted_[i] = RunQuietly(args) == 0;
  return mounted_[i];
}

bool SharedFolder::Unmount(int i, bool lazy) {
  if (!sshfs_ || !mounted_[i]) return false;
  std::vector<std::string> args = {"fusermount", "-u"};
  if (lazy) args.push_back("-z");
  args.push_back(mounts_[i]);
  // A failed fusermount leaves mounted_[i] true, so the destructor still tries it.
  if (RunQuietly(args) != 0) return false;
  mounted_[i] = false;
  return true;
}

// Each mount is tried plainly, then lazily with fusermount -z, then with umount -l; sshd is
// stopped only after this, once the sshfs clients are detached.
SharedFolder::~SharedFolder() {
  for (std::size_t i = 0; i < mounted_.size(); ++i) {
    if (!mounted_[i]) continue;
    if (RunQuietly({"fusermount", "-u", mounts_[i]}) != 0 && RunQuietly({"fusermount", "-u", "-z", mounts_[i]}) != 0)
      (void)RunQuietly({"umount", "-l", mounts_[i]});
  }
  if (sshd_ > 0) {
    ::kill(sshd_, SIGTERM);
    int status = 0;
    ::waitpid(sshd_, &status, 0);
  }
}

}  // namespace qor::test
