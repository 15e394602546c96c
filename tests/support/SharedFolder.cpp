#include "support/SharedFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace qor::test {
namespace {

// Runs a program found on PATH with its output discarded; its exit code, or -1.
int RunQuietly(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t io;
  posix_spawn_file_actions_init(&io);
  posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&io, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &io, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&io);
  if (rc != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

SharedFolder::SharedFolder(const TempPrefix& owner) {
  const char* fuse = std::getenv("KELO_TEST_SHARE_ON_FUSE");
  if (!fuse || std::string(fuse) != "1") {
    path_ = owner.MakeHostDir("share");
    return;
  }
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    skip_ = "the share on FUSE was asked for, but /dev/fuse is missing or not usable here";
    return;
  }
  const std::string backing = owner.MakeHostDir("share-backing");
  path_ = owner.MakeHostDir("share");
  if (RunQuietly({"bindfs", "--no-allow-other", backing, path_}) != 0) {
    skip_ = "the share on FUSE was asked for, but bindfs is not installed or could not mount " + path_;
    return;
  }
  mounted_ = true;
}

SharedFolder::~SharedFolder() {
  if (!mounted_) return;
  if (RunQuietly({"fusermount", "-u", path_}) != 0) (void)RunQuietly({"umount", path_});
}

}  // namespace qor::test
