#pragma once
// Wakes a polling program when a file it reads changes, so that a text waiting in its input
// queue is taken at once instead of after the rest of a pause. Polling stays the rule: a
// watcher only cuts a pause short. Where the system cannot tell (another platform, a network
// file system that reports no changes, a folder that does not exist yet), Wait simply sleeps
// its full time and the program polls as it always did.
//
// Threads: one; the thread that made it makes every call.
#include <string>
#include <vector>

namespace qor::host {

class ChangeWatcher {
 public:
  ChangeWatcher();
  ~ChangeWatcher();
  ChangeWatcher(const ChangeWatcher&) = delete;
  ChangeWatcher& operator=(const ChangeWatcher&) = delete;

  // Watches the file hostPath (a path of this machine, not of a computer's drives): written,
  // replaced or created. Only that name counts, so the program's own lock, swap and log files
  // beside it never wake it. False when the change cannot be watched (the pauses stay full).
  bool WatchFile(const std::string& hostPath);
  bool Watching(const std::string& hostPath) const;
  // Watches a folder of this machine for entries that are written there or moved in (a
  // console's inbox, whose items are files of their own). Hidden entries do not count: they
  // are items still being written, which count once moved in under their own names.
  bool WatchFolder(const std::string& hostDir);

  // True while every watch asked for is in place and lies on a file system of this machine,
  // which reports every change: a program then learns of each change of what it reads without
  // looking. False after a watch could not be set, or its folder was moved or removed, and for
  // a network or FUSE file system, where another machine's writes go unreported.
  bool SeesEveryChange() const;

  // A descriptor that becomes readable when a change may have come, for an event loop; -1
  // when nothing is watched. Drain() after it became readable.
  int Descriptor() const;
  // Forgets the changes reported so far; true when one of them concerned a watched file.
  bool Drain();
  // Waits until a watched file changes or ms milliseconds have passed, or less when a stop is
  // requested (ServiceLoop) meanwhile; true when a change came.
  bool Wait(int ms);
  // True when the watched file or folder hostPath (as given to WatchFile or WatchFolder) was
  // reported changed by the waits and drains since it was last asked for, or changes may have
  // been lost meanwhile; it is then forgotten. Lets a program look only where something came.
  bool TakeChange(const std::string& hostPath);

 private:
  struct Dir {
    int wd = -1;
    std::string path;
    std::vector<std::string> names;
    bool anyEntry = false;
  };
  Dir* AddWatch(const std::string& dir, unsigned mask);
  void MarkChanged(const std::string& hostPath);
  void MarkAllChanged();
  int fd_ = -1;
  bool missed_ = false;  // a watch could not be set, or was lost
  bool remote_ = false;  // a watched folder lies where changes may go unreported
  std::vector<Dir> dirs_;
  std::vector<std::string> files_;
  std::vector<std::string> changed_;  // files and folders reported changed, not yet asked for
};

}  // namespace qor::host
