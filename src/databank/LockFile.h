#pragma once
// The writers' lock on a databank between computers, for a databank on a network or FUSE file
// system, whose flock another computer's mount may not see (sshfs never passes it on, NFS and
// SMB only through their lock services). It is a file beside the databank, "." + file name +
// ".lock", made with exclusive creation, which NFS, SMB and SFTP carry out on the server:
// whoever made it holds the lock until it removes it.
//
// The file names its holder in one line: "QOR LOCK " machine host pid start beat token, where
// machine tells this boot of this machine (and its process namespace) from every other, start
// is when the holding process started (so that a reused process number is not taken for it)
// and beat the milliseconds since the epoch at the holder's last heartbeat. While it holds the
// lock a thread of the holder writes a new beat every second. A lock file is stale when its
// holder ran on this machine and is gone, or when its beat is more than kStaleSeconds old by
// this machine's clock (the cluster's clocks are kept in step), or when it names no holder and
// was made that long ago. A live holder keeps beating, so its lock is never stale.
//
// Whoever finds a stale lock file renames it to a name of its own, and removes it only when
// what it moved is the file it judged: two programs that both judged it cannot remove a new
// holder's lock between them. A holder removes the lock file only while it still names it.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace qor::databank {

class LockFile {
 public:
  static constexpr int kStaleSeconds = 30;

  // The lock of the databank at databankHostPath (which need not exist).
  explicit LockFile(const std::string& databankHostPath);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // One attempt to take it; true when taken. When it cannot be made at all (the folder is
  // not writable), false with problem() saying why.
  bool TryTake();
  bool held() const { return fd_ >= 0; }
  const std::string& problem() const { return problem_; }
  const std::string& path() const { return path_; }
  // Ends the heartbeat and removes the file, if it still names this holder.
  void Release();

  // Whether the text of a lock file names a holder that is alive, as far as can be told.
  static bool IsStale(const std::string& text, long long fileAgeSeconds);

 private:
  std::string Line(long long beatMs) const;
  void Beat();
  void BreakStale(const std::string& judged);

  std::string path_;
  std::string token_;
  std::string problem_;
  int fd_ = -1;
  int refusedUnheld_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::thread beat_;
};

}  // namespace qor::databank
