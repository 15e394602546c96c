#pragma once
// New folders, renames and moves as the service carries them out; FileOperations.h does the
// file system's part. A move within one computer is a rename. A move between computers is a
// copy that the service of the computer holding the file sends as any other, after noting on
// its own computer which file it is (MoveNote); the Report of the copy's arrival that comes
// back to it removes the file (FinishMove), and any other end keeps it.
//
// Threads: the service's one.
#include "transfer/FileOperations.h"
#include "transfer/JobTracker.h"
#include "transfer/Sender.h"
#include "transfer/SpoolJob.h"
#include "transfer/TransferContext.h"

#include <string>

namespace qor::transfer {

// Where this computer's service keeps its move notes: beside its message files, on this
// computer, never in the share.
std::string MoveNotesDir();

// Carries out a new folder, a rename or a move (action as a record names it) on this computer.
// A move that no rename can make (another file system) copies the file, checks the copy, then
// removes the source.
bool OperationHere(const TransferContext& context, JobTracker& track, const std::string& action,
                   const std::string& from, const std::string& to, const std::string& ifExists,
                   const std::string& what);

// Sends deliver.fromPath, a file of this computer, to computer as the copy of a move: never
// over what is at the target unasked (Skip unless the job says otherwise).
bool SendMove(const TransferContext& context, const Sender& sender, const std::string& computer, SpoolJob deliver,
              const std::string& what, JobTracker& track);

// A Report of how job id ended came back: a file this computer sent to be moved goes once the
// copy arrived (the report says DONE and the record Arrived), and the record then says so.
void FinishMove(TransferContext& context, const std::string& id, bool arrived);

}  // namespace qor::transfer
