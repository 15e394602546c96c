/*
 * Carries out new folders, renames and moves on this computer, and the sending and finishing sides
 * of a move between computers, recording each end through a JobTracker. OperationHere tries a
 * rename first and, only for a Move that the rename reports as crossing file systems, copies the
 * file with CopyHere and then removes the source through RemoveSource. SendMove writes a move note
 * before handing the file to the sender, and drops it again if sending fails. FinishMove reads
 * that note when the report comes back, removes the source only when the copy is judged to have
 * arrived, and deletes the note afterwards.
 */
#include "transfer/FileJobs.h"

#include "databank/Databank.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "transfer/LocalJobs.h"

namespace qor::transfer {
namespace {

// Removes a moved file whose copy arrived, and says so in the job's record: the source went,
// or the job failed, saying why it stays. Empty when it went.
std::string RemoveSource(const TransferContext& context, JobTracker& track, const MoveNote& note,
                         const std::string& what) {
  // RemoveMovedSource compares the file's current size and time with the note before removing it.
  // An empty result means the file went, and any other result is the reason it stayed; the log
  // gets a line either way.
  const std::string why = RemoveMovedSource(note);
  if (why.empty()) context.log.Write("REMOVED the source of " + what + ": " + note.fromPath);
  else context.log.Write("KEPT the source of " + what + ": " + why);
  // An untracked job, such as the one FinishMove builds when no record can be read, gets only the
  // log line.
  if (!track.tracked()) return why;
  JobRecord& r = track.record();
  if (why.empty()) {
    r.sourceRemoved = true;
  } else {
    // A kept source turns the whole job Failed even though the copy is in place. The reason names
    // where the copy is, using finalPath when the copy took another name than the one asked.
    r.state = JobRecord::State::Failed;
    r.reason = "the copy arrived at " + (r.finalPath.empty() ? r.toPath : r.finalPath) + ", but " + why;
  }
  track.Write();
  return why;
}

}  // namespace

std::string MoveNotesDir() {
  // The databank value is trimmed before ".moves" is appended, so the notes folder sits directly
  // under it.
  return std::string(host::Trim(databank::Query(databank::kFileLoc, "OSKA_COMM"))) + "\\.moves";
}

bool OperationHere(const TransferContext& context, JobTracker& track, const std::string& action,
                   const std::string& from, const std::string& to, const std::string& ifExists,
                   const std::string& what) {
  // Only MakeFolder ignores from and ifExists; every other action goes through RenameHere, so a
  // Move within one file system is just a rename.
  const OperationEnd end = action == "MakeFolder" ? MakeFolderHere(to) : RenameHere(from, to, ifExists);
  // The copy fallback is only for Move. A Rename across file systems falls through to the Failed
  // branch below, with RenameHere's reason.
  if (action == "Move" && end.otherFileSystem) {
    if (host::IsDirectory(from)) return track.Fail(what, "a folder moves only within one file system: " + from), false;
    // The note is taken before the copy, so its size and time describe the file as it was copied.
    // If the file changes meanwhile, RemoveSource keeps it.
    const auto note = NoteOf(from);
    if (!note) return track.Fail(what, "no file to move: " + from), false;
    // The copy keeps what is at the target unless the move said otherwise.
    if (track.record().ifExists.empty()) track.record().ifExists = ifExists.empty() ? "Skip" : ifExists;
    if (!CopyHere(context, track, from, to, what)) return false;
    // Returns true only when the source was removed. A kept source has already failed the record
    // inside RemoveSource.
    return RemoveSource(context, track, *note, what).empty();
  }
  if (end.state == JobRecord::State::Skipped) return track.Skip(what, end.reason), false;
  if (!end.done()) return track.Fail(what, end.reason), false;
  if (action == "Move") track.record().sourceRemoved = true;
  // finalPath differs from `to` when KeepBoth chose a numbered name, and the done message then
  // says "as" that name.
  track.Done(what + (end.finalPath != to ? " as " + end.finalPath : std::string{}), -1, end.finalPath);
  return true;
}

bool SendMove(const TransferContext& context, const Sender& sender, const std::string& computer, SpoolJob deliver,
              const std::string& what, JobTracker& track) {
  const std::string& from = deliver.fromPath;
  if (std::string why = ExistingItemProblem(from); !why.empty()) return track.Fail(what, why), false;
  if (host::IsDirectory(from))
    return track.Fail(what, "between computers only files are moved, and " + from + " is a folder"), false;
  const auto note = NoteOf(from);
  if (!note) return track.Fail(what, "no file to move: " + from), false;
  const std::string notes = MoveNotesDir();
  // The note is written before sending, so FinishMove can find it by job id when the report comes
  // back. Without a note nothing is ever removed.
  if (!WriteMoveNote(notes, deliver.jobId, *note))
    return track.Fail(what, "cannot keep a note of the move in " + notes), false;
  // deliver is taken by value, so this default changes only what is sent, not the caller's job.
  if (deliver.ifExists.empty()) deliver.ifExists = "Skip";
  if (sender.SendData(computer, deliver, what, track)) return true;
  // A failed send drops the note, so a later report for this id finds nothing to remove.
  RemoveMoveNote(notes, deliver.jobId);
  (void)context;
  return false;
}

void FinishMove(TransferContext& context, const std::string& id, bool arrived) {
  const std::string notes = MoveNotesDir();
  const auto note = ReadMoveNote(notes, id);
  // No note means this computer sent no move under this id, or the note was already used up.
  if (!note) return;
  const std::string what = "move of " + note->fromPath + " (job " + id + ")";
  // The record, which the receiving service wrote, must say so too.
  std::optional<JobRecord> rec = context.records.valid() ? context.records.Read(id) : std::nullopt;
  // While the records store is valid, an arriving report is not enough: the record must exist and
  // say Arrived. Without a valid store, the report alone decides.
  if (arrived && context.records.valid() && (!rec || rec->state != JobRecord::State::Arrived)) arrived = false;
  if (!arrived) {
    context.log.Write("KEPT the source of " + what + ": the copy did not arrive");
  } else if (rec) {
    // The tracker wraps the record, so RemoveSource can set sourceRemoved or Failed in it and
    // write it back.
    JobTracker track(context.log, context.records, *rec);
    (void)RemoveSource(context, track, *note, what);
  } else {
    JobTracker track(context.log);
    (void)RemoveSource(context, track, *note, what);
  }
  // The note goes once it has been read, whatever happened, so a second report for the same id
  // does nothing.
  RemoveMoveNote(notes, id);
}

}  // namespace qor::transfer
