#pragma once
// Waiting for a databank's swap file to disappear. The swap file marks a whole-file rewrite
// in progress by some program; one that outlives the time-out is taken for the remains of a
// crashed writer: its entries are recovered into the databank before it goes away.
#include <string>
#include <sys/types.h>

namespace qor::db {

class SwapWait {
 public:
  // name: the databank name as the caller gave it; path: the resolved path; swapPath: one
  // of the two paths below.
  SwapWait(std::string name, std::string path, std::string swapPath);

  // Swap path: temporary directory + "\DSP." + folder word + "." + file name on disk + ".TMP",
  // the file name empty when the databank does not exist.
  static std::string PathFor(const std::string& name, const std::string& path);
  // The same, but for a missing databank the file name as the path spells it: a databank is
  // missing while another program rewrites it, and its lock must still be seen then.
  static std::string LockPathFor(const std::string& name, const std::string& path);

  const std::string& swapPath() const { return swap_; }
  const std::string& swapHostPath() const { return swapHost_; }
  // Whether a swap file is there now.
  bool Occupied() const;
  // The same, noting which file it is: inode and change time, since a new swap file often
  // gets the inode number of the one deleted just before.
  bool Occupied(std::string& which) const;
  // Returns once no swap file is there. One time-out covers every call on this object.
  void UntilFree();

 private:
  void Recover();
  std::string name_, path_, swap_, swapHost_;
  double timeout_ = 7.0;
  bool started_ = false;
  double start_ = 0;
  double lastLogged_ = 0;
  std::string holder_;  // the swap file being waited for
};

}  // namespace qor::db
