#pragma once
// The receiving side: runs the jobs other computers' services leave in this computer's spool
// folder (deliver the data beside a job, fetch a file back to its asker, delete, a report of a
// job carried out elsewhere), checks what arrives against the sender's checksum before it
// takes its target's name, and ends a copy still streaming in whose target cannot take it.
//
// Threads: the service's one.
#include "host/FileOps.h"
#include "transfer/ArrivalCheck.h"
#include "transfer/JobTracker.h"
#include "transfer/Sender.h"
#include "transfer/SpoolJob.h"
#include "transfer/TransferContext.h"

#include <set>
#include <string>
#include <vector>

namespace qor::transfer {

class Receiver {
 public:
  Receiver(TransferContext& context, const Sender& sender) : context_(context), sender_(sender), arrival_(context) {}

  // Decides, once the share is found, whether data is checked while it arrives: when the
  // spool lies on the file system of drive C:, where its check reads the spool (on another
  // one, the check is made on the copy beside the target, and reading the spool early would
  // only cost).
  void Start();
  // Runs the jobs waiting in this computer's spool; how many it took.
  int Poll();

 private:
  bool RunJob(const std::string& dir, const std::string& name);
  // Copies still streaming into this computer's spool (dir) whose target cannot take them end
  // now, failed or skipped in their record, rather than once all their data has come; the
  // sending service sees the record between blocks and stops.
  void CheckIncoming(const std::string& dir, const std::vector<host::DirEntry>& spool);
  bool DeliverData(const std::string& data, const SpoolJob& job, const std::string& what, JobTracker& track);

  TransferContext& context_;
  const Sender& sender_;
  ArrivalCheck arrival_;
  bool checkEarly_ = false;
  bool warnedLinkedSpool_ = false;
  std::set<std::string> unremovableJobs_;  // finished spool jobs whose removal failed, not run again
  // Jobs streaming into this computer's spool, by id: checked and found fine, or ended here
  // (kept ended, should the sender write its progress over the end before it saw it).
  std::set<std::string> incomingFine_, incomingEnded_;
};

}  // namespace qor::transfer
