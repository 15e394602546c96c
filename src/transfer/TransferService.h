#pragma once
// The messaging component OSKA and its file-transfer service. It takes the numbered message
// files of the messaging directory (FileLoc "OSKA_COMM") in numeric order, removing each once
// read, and carries out uploads, downloads and deletes. A transfer between computers goes
// through the receiving computer's spool folder in the cluster share; the service of that
// computer finishes it. Every copy is streamed and appears at its target complete or not at
// all; a request that fails is logged with its reason and leaves nothing partial behind.
//
// State: a TransferService object holds all the service's state (the share, this computer's
// address, the message files it could not take); oska's main() owns the one it runs.
// Threads: one. The thread that made it makes every call (asserted in debug builds); a second
// service of the same computer is another process, and renaming a file before reading it
// keeps the two apart.
#include "cluster/ClusterShare.h"
#include "cfp/CompanionLog.h"
#include "transfer/SpoolJob.h"
#include "transfer/TransferRequest.h"

#include "host/ModuleLock.h"

#include <cstdint>
#include <set>
#include <string>

namespace qor::transfer {

class TransferService {
 public:
  explicit TransferService(const cfp::CompanionLog& log);

  // Registers OSKA, takes back message files a stopped service had taken but not finished, and
  // clears stale temporaries from this computer's spool folder.
  void Start();
  void Stop();

  int Poll();
  int PollMessages();
  int PollSpool();

  // Carries out one request of a message file.
  void Carry(const TransferRequest& request);

 private:
  bool TakeMessageFile(const std::string& dir, const std::string& name, const std::string& taken);
  void Upload(const TransferRequest& r);
  void Download(const TransferRequest& r);
  void Delete(const TransferRequest& r);
  bool CopyHere(const std::string& from, const std::string& to, const std::string& what);
  bool DeleteHere(const std::string& path, const std::string& what);
  // Streams a file of this computer into computer's spool (when fromPath is given) and then
  // leaves the job beside it.
  bool SendJob(const std::string& computer, const SpoolJob& job, const std::string& dataFrom,
               const std::string& what);
  bool RunJob(const std::string& dir, const std::string& name);
  bool DeliverData(const std::string& data, const std::string& to, const std::string& what);
  void SweepSpool();
  bool IsHere(const std::string& computer) const;
  void Fail(const std::string& what, const std::string& reason);
  void Done(const std::string& what, std::int64_t bytes);
  // Tells the computer that asked for a job how it ended, through its spool.
  void Report(const SpoolJob& job, const std::string& result);
  // Why a path that another computer named may not be used here; empty when it may.
  std::string PeerPathProblem(const std::string& path) const;
  // Moves a peer's unusable item out of the way, with a log line.
  void SetAside(const std::string& path, const std::string& problem);

  const cfp::CompanionLog& log_;
  cluster::ClusterShare share_;
  std::string localId_;
  bool warnedLinkedSpool_ = false;
  std::set<std::string> stuck_;  // message files that could not be taken, logged once
  std::set<std::string> unremovableJobs_;  // finished spool jobs whose removal failed, not run again
  std::string lastFailure_;      // the reason Fail logged last, for the report to the asker
  host::OwningThread thread_;
};

}  // namespace qor::transfer
