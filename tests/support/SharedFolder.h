#pragma once
// The cluster's shared folder for a test of several computers. A plain folder beside the
// owner's prefix; with KELO_TEST_SHARE_ON_FUSE=1 a bindfs (FUSE) mount over one instead, which
// lacks the no-replace rename as many network file systems do, so the family's fallbacks for
// such a share are what the test exercises. With KELO_TEST_SHARE_ON_SSHFS=1 the folder is
// exported over SSH on 127.0.0.1 (an sshd of the test's own, with throwaway keys) and mounted
// once per computer with sshfs and its default options, as a cluster's computers mount a file
// server's share: each computer then sees the other's changes only through its network
// client, with its caches, and flock through one mount does not exclude the other.
// Unmounted when the holder goes: hold it after the TempPrefix it lies in and before the
// programs that use it.
#include "support/TempPrefix.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace qor::test {

class SharedFolder {
 public:
  explicit SharedFolder(const TempPrefix& owner);
  ~SharedFolder();
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;

  // The folder as the first computer sees it.
  const std::string& path() const { return mounts_[0]; }
  // The folder as computer i (0, 1) sees it: its own mount over SSH, else the one folder.
  const std::string& pathFor(int i) const {
    return static_cast<std::size_t>(i) < mounts_.size() ? mounts_[static_cast<std::size_t>(i)] : mounts_[0];
  }
  // Where the file server keeps it: what a test reads to judge what the computers wrote,
  // past every client's cache.
  const std::string& backing() const { return backing_; }
  bool overSsh() const { return sshfs_; }
  // Why the test cannot run as asked (FUSE asked for but unavailable here); empty otherwise.
  const std::string& skipReason() const { return skip_; }

  // Over SSH only: takes computer i's mount away (as a file server going out of its reach)
  // and brings it back. Unmount fails, as umount does, while a program holds something open
  // in it; lazy detaches it all the same.
  bool Unmount(int i, bool lazy = false);
  bool Mount(int i);

 private:
  void StartSsh(const TempPrefix& owner);
  std::vector<std::string> mounts_{std::string()};
  std::string backing_;
  std::string skip_;
  bool fuse_ = false, sshfs_ = false;
  std::vector<bool> mounted_;
  std::string dir_;  // keys and the sshd's configuration
  std::vector<std::string> sshfsArgs_;
  pid_t sshd_ = -1;
};

}  // namespace qor::test
