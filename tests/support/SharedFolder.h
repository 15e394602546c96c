#pragma once
// The cluster's shared folder for a test of several computers. A plain folder beside the
// owner's prefix; with KELO_TEST_SHARE_ON_FUSE=1 a bindfs (FUSE) mount over one instead, which
// lacks the no-replace rename as many network file systems do, so the family's fallbacks for
// such a share are what the test exercises. Unmounted when the holder goes: hold it after the
// TempPrefix it lies in and before the programs that use it.
#include "support/TempPrefix.h"

#include <string>

namespace qor::test {

class SharedFolder {
 public:
  explicit SharedFolder(const TempPrefix& owner);
  ~SharedFolder();
  SharedFolder(const SharedFolder&) = delete;
  SharedFolder& operator=(const SharedFolder&) = delete;

  const std::string& path() const { return path_; }
  // Why the test cannot run as asked (FUSE asked for but unavailable here); empty otherwise.
  const std::string& skipReason() const { return skip_; }

 private:
  std::string path_;
  std::string skip_;
  bool mounted_ = false;
};

}  // namespace qor::test
