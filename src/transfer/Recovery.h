#pragma once
// What a service finds after a crash or a stop, and what it does about it: leftovers in its
// spool, jobs whose records say they are under way while nothing carries them any more, a
// whole copy left beside its target, data delivered before the job's end was written.
//
// Threads: the service's one.
#include "transfer/JobTracker.h"
#include "transfer/SpoolJob.h"
#include "transfer/TransferContext.h"

#include <set>
#include <string>

namespace qor::transfer {

// Removes stale temporaries from this computer's spool folder, and data whose job never came.
void SweepSpool(const TransferContext& context);

// At start: a job this service was copying or checking when it stopped, whose request or job
// has gone since (carried: the job ids of the requests still waiting), ends failed, and the
// partial copy it made goes.
void EndOrphanedJobs(TransferContext& context, const std::set<std::string>& carried);

// Moves into place the whole, checked copy that a delivery killed after taking the data out
// of the spool left beside the target; true when that ended the job.
bool PlaceLeftCopy(JobTracker& track, const SpoolJob& job, const std::string& id, const std::string& what);

// Where a checked Deliver job whose data left the spool before a restart went: the target,
// or under KeepBoth one of its numbered names, holding that very data; empty when none does.
std::string FindDelivered(const TransferContext& context, const SpoolJob& job, const std::string& finalPath);

}  // namespace qor::transfer
