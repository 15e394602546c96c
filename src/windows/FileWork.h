#pragma once
// What the browsers share for new folders (F7) and renames (F2): asking for the name, and
// following the jobs they asked the transfer service for until each ends, so that the window
// can say how it went and list its directory again.
#include "browse/Messenger.h"
#include "browse/WindowSet.h"
#include "windows/JobSource.h"
#include "windows/Question.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qor::windows {

inline constexpr const char* kNewFolderTitle = "New folder";
inline constexpr const char* kRenameTitle = "Rename";

// Asks for a name with `prompt`, `initial` filled in. A name that no computer of the cluster
// could hold or no window show is refused in a warning that says why; nothing then, as when
// the user cancels or leaves the name as it was.
std::optional<std::string> AskNewName(Question& question, const std::string& prompt, const std::string& title,
                                      const std::string& initial = {});

// The jobs a window asked for, by id, until their records say they ended.
class FollowedJobs {
 public:
  struct Job {
    std::string what;       // "New folder C:\x\new" or "Rename C:\x\a.txt to b.txt", for the notice
    std::string computer;   // where it happens
    std::string directory;  // the directory to list again once it ended (no closing backslash)
  };
  struct Ended {
    Job job;
    transfer::JobRecord record;
  };
  void Add(const std::string& id, Job job) { jobs_[id] = std::move(job); }
  bool Empty() const { return jobs_.empty(); }
  std::size_t Size() const { return jobs_.size(); }
  // The jobs whose records say they ended (settled) since the last call, each once.
  std::vector<Ended> TakeEnded(JobSource* source);
  // What to tell about jobs that ended without being done: empty when all were done.
  static std::string FailureText(const std::vector<Ended>& ended);

 private:
  std::map<std::string, Job> jobs_;
  std::uint64_t seen_ = 0;
};

class LocalBrowserModel;
class RemoteBrowserModel;

// F7 and F2 in a browser: asks for the name, then asks the transfer service of the computer
// shown for the new folder or the rename, under a job listed in the status windows (which list
// a local browser's directory again once it is done). A remote browser follows its jobs itself,
// says in its notice what failed and lists its directory again once they ended.
class FileWorkController {
 public:
  FileWorkController(browse::WindowSet& windows, browse::Messenger& messenger, Question& question);

  // A new folder in the directory shown. False when nothing was asked for.
  bool NewFolder(const LocalBrowserModel& browser);
  bool NewFolder(RemoteBrowserModel& browser);
  // Renames the one selected file, or with `folder` the subdirectory of the directory box it
  // names (a full path in a local browser, an entry of the directory box in a remote one).
  // More or less than one thing to rename: the beep.
  bool Rename(const LocalBrowserModel& browser, const std::optional<std::string>& folder = std::nullopt);
  bool Rename(RemoteBrowserModel& browser, const std::optional<std::size_t>& directoryEntry = std::nullopt);

 private:
  // Sends the ask under a new job and lists it as pending; its id.
  std::string Send(browse::TransferAsk ask);
  bool NewFolderIn(const std::string& computer, const std::string& directory, RemoteBrowserModel* follower);
  bool RenameItem(const std::string& computer, const std::string& path, bool folder, RemoteBrowserModel* follower);

  browse::WindowSet& windows_;
  browse::Messenger& messenger_;
  Question& question_;
};

}  // namespace qor::windows
