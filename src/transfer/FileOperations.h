#pragma once
// New folders, renames and moves on this computer's file system, as the transfer service
// carries them out for a request of this computer or of a peer. Every path is untrusted: it
// must lie on one of this computer's drives and reach its file or folder through no link, and
// a new name must be one that every computer can hold and every window show (host::NameProblem).
// Nothing that exists is ever replaced unless the request says Replace, and then only a file
// by a file.
#include "transfer/JobRecord.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qor::transfer {

struct OperationEnd {
  JobRecord::State state = JobRecord::State::Arrived;  // Arrived (done), Failed or Skipped
  std::string reason;                                  // why, unless done
  std::string finalPath;                               // where the item is now (KeepBoth may differ)
  // A move that no rename can make: the target lies on another file system. Nothing was done.
  bool otherFileSystem = false;
  bool done() const { return state == JobRecord::State::Arrived; }
};

// Why an existing file or folder of this computer may not be renamed, moved or deleted through
// a request: on no drive, reached through a link or one itself, a drive's root, or missing.
// Empty when it may.
std::string ExistingItemProblem(const std::string& path);

// Makes the folder `path`, whose parent must exist; an existing item of that name is left as
// it is and the request fails, saying so.
OperationEnd MakeFolderHere(const std::string& path);

// Gives the file or folder `from` the path `to` on this computer, by a rename of the file
// system. What is at `to` already (in any letter case, as Windows compares) decides:
//   ""        the request fails: a rename never replaces silently
//   Skip      nothing is done, the job is skipped
//   KeepBoth  the item takes the first free "name (n).ext" beside `to`
//   Replace   a file replaces a file; never a folder, nor a file by a folder
// A folder never goes into itself.
OperationEnd RenameHere(const std::string& from, const std::string& to, const std::string& ifExists);

// What a service remembers of a file of its computer that it sends away to be moved, until the
// copy's arrival is reported: kept in a folder of this computer (never the share, which any
// member can write), one note per job.
struct MoveNote {
  std::string fromPath;
  std::int64_t size = 0;
  std::int64_t mtimeSec = 0;
  std::int32_t mtimeNsec = 0;
};
// The note of the file at fromPath as it is now; nothing when it is no file.
std::optional<MoveNote> NoteOf(const std::string& fromPath);
[[nodiscard]] bool WriteMoveNote(const std::string& folder, const std::string& id, const MoveNote& note);
std::optional<MoveNote> ReadMoveNote(const std::string& folder, const std::string& id);
void RemoveMoveNote(const std::string& folder, const std::string& id);
// Removes the moved file if it is still the one sent (same size and time); empty when it went,
// else why it stays.
std::string RemoveMovedSource(const MoveNote& note);

}  // namespace qor::transfer
