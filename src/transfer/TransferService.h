#pragma once
// The messaging component OSKA and its file-transfer service. It takes the numbered message
// files of the messaging directory (FileLoc "OSKA_COMM") in numeric order, removing each once
// read, and carries out uploads, downloads and deletes. A transfer between computers goes
// through the receiving computer's spool folder in the cluster share; the service of that
// computer finishes it. Every copy is streamed and appears at its target complete or not at
// all; a request that fails is logged with its reason and leaves nothing partial behind.
//
// Each job has a record in the share (JobRecord.h) that the service holding the job keeps up to
// date: the asking computer's service while it queues the job and streams the file into the
// other computer's spool, the other one while it checks and places it. The data is copied in
// blocks inside the kernel while a second thread hashes the source's blocks (BlockCopy.h); the
// receiving side reads what landed once more and compares the checksum before the file takes
// its target name. A copy interrupted by a crash or
// a stop goes on from its checkpoint when the request or job is carried out again after a
// restart. An existing target is replaced, kept beside (a free "name (2).ext") or left alone,
// as the request says; a request that cannot say replaces it, as the family's peers expect.
//
// The service coordinates its parts: the message intake (requests of this computer), the
// receiver (jobs other computers leave in this computer's spool), the sender both use, and the
// recovery after a crash at start. Each job's record goes with it as a JobTracker.
//
// State: a TransferService object holds all the service's state (in its context and parts);
// oska's main() owns the one it runs.
// Threads: one. The thread that made it makes every call (asserted in debug builds); a second
// service of the same computer is another process, and renaming a file before reading it
// keeps the two apart.
#include "cluster/ClusterShare.h"
#include "cfp/CompanionLog.h"
#include "transfer/BlockCopy.h"
#include "transfer/JobRecord.h"
#include "transfer/MessageIntake.h"
#include "transfer/Receiver.h"
#include "transfer/Sender.h"
#include "transfer/SpoolJob.h"
#include "transfer/TransferContext.h"
#include "transfer/TransferRequest.h"

#include "host/FileOps.h"
#include "host/ModuleLock.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>
#include <string>
#include <sys/stat.h>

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

  // Carries out one request of a message file. jobId names its record when the request names
  // none (a request of an older program); empty: a new one.
  void Carry(const TransferRequest& request, const std::string& jobId = {}) { intake_.Carry(request, jobId); }

 private:
  TransferContext context_;
  Sender sender_;
  MessageIntake intake_;
  Receiver receiver_;
  double lastClean_ = 0;
  host::OwningThread thread_;
};

}  // namespace qor::transfer
