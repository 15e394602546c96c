#pragma once
// The writers' lock on one databank, between the programs of one computer and between
// computers sharing the databank's folder: an exclusive flock on the databank file itself,
// which lives on the databank's own file system and ends when its holder ends, however it
// ends (no stale lock is left behind by a killed program). On a network or FUSE file system,
// whose flock may not reach the other computers, a lock file beside the databank is taken
// first (LockFile.h), and the databank's length is asked of the file server afresh.
//
// Every change to a databank (append, in-place write, whole-file rewrite, removal of the file)
// is made while holding it; readers take no lock, since a rewrite never changes the file they
// opened: it writes the new content beside and renames it over the databank. The lock is on
// the file, not the path, so a holder that finds another file at the path after locking
// (a rewrite replaced it meanwhile) locks that one instead.
//
// Within a process the lock is re-entrant: an operation made of several steps (an append to a
// serial list counts the list, then writes) holds it across all of them.
#include "host/Result.h"

#include <string>
#include <sys/types.h>

namespace qor::databank {

class WriteLock {
 public:
  // create: make the databank (empty) when it is missing, so that it can be locked.
  // Waits while another program holds the lock, up to the swap time-out (7 seconds).
  WriteLock(const std::string& name, const std::string& path, bool create);
  ~WriteLock();
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

  // Ok while held. Not held when the databank is missing (and create was false) or when it
  // cannot be opened for writing, may not be written, or stayed locked past the time-out.
  const host::Result& result() const { return result_; }
  bool held() const { return fd() >= 0; }
  bool missing() const { return missing_; }
  // The databank, open for reading and writing (no append mode: writes go where they are put).
  int fd() const;
  const std::string& hostPath() const { return hostPath_; }
  // The swap path the log lines name for this databank (Windows form).
  const std::string& swapPath() const { return swap_; }

  // A rewrite renamed its new file (open as fd, already flocked) over the databank: that file
  // is the databank now, and the lock goes on through it. Takes ownership of fd.
  void Replace(int fd);

 private:
  std::string hostPath_;
  std::string swap_;
  host::Result result_;
  bool registered_ = false;
  bool missing_ = false;
};

}  // namespace qor::databank
