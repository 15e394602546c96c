#pragma once
// The sending side of a transfer between computers: it leaves jobs in another computer's spool
// folder in the cluster share, and streams a file of this computer there in blocks for that
// computer's service to check and place. The data goes first, the job last: once a reader sees
// the job, its data is whole.
//
// Threads: the service's one.
#include "transfer/JobTracker.h"
#include "transfer/SpoolJob.h"
#include "transfer/TransferContext.h"

#include <string>

namespace qor::transfer {

// A spool job of this kind from computer `from`.
SpoolJob NewSpoolJob(std::string action, std::string from, std::string fromPath, std::string toPath);

class Sender {
 public:
  explicit Sender(const TransferContext& context) : context_(context) {}

  // Leaves a job without data in computer's spool, under name + ".job" (no-replace: a job
  // written before a restart stays as it is).
  bool SendJob(const std::string& computer, const SpoolJob& job, const std::string& name, const std::string& what,
               JobTracker& track) const;
  // Streams job.fromPath, a file of this computer, into computer's spool in blocks and leaves
  // the Deliver job beside it; goes on from a checkpoint an interrupted copy of the job left.
  bool SendData(const std::string& computer, SpoolJob job, const std::string& what, JobTracker& track) const;
  // Tells the computer that asked for a job how it ended, through its spool. A report is no
  // part of the job: its failure is logged, the job's end stays as it is.
  void Report(const SpoolJob& job, const std::string& result) const;

 private:
  // computer's spool folder, made if missing, once both ends are members and no link leads
  // there; empty, with the failure told, otherwise.
  std::string SpoolToWrite(const std::string& computer, const std::string& from, const std::string& what,
                           JobTracker& track) const;

  const TransferContext& context_;
};

}  // namespace qor::transfer
