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
// State: a TransferService object holds all the service's state (the share, this computer's
// address, the message files it could not take); oska's main() owns the one it runs.
// Threads: one. The thread that made it makes every call (asserted in debug builds); a second
// service of the same computer is another process, and renaming a file before reading it
// keeps the two apart.
#include "cluster/ClusterShare.h"
#include "cfp/CompanionLog.h"
#include "transfer/BlockCopy.h"
#include "transfer/JobRecord.h"
#include "transfer/SpoolJob.h"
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
  void Carry(const TransferRequest& request, const std::string& jobId = {});

 private:
  class Track;
  bool TakeMessageFile(const std::string& dir, const std::string& name, const std::string& taken);
  void CarryAll(const std::string& takenPath, const std::string& text);
  void Upload(const TransferRequest& r, const std::string& id);
  void Download(const TransferRequest& r, const std::string& id);
  void Delete(const TransferRequest& r, const std::string& id);
  bool CopyHere(const std::string& from, const std::string& to, const std::string& what);
  bool DeleteHere(const std::string& path, const std::string& what);
  // Leaves a job without data in computer's spool, under name + ".job" (no-replace: a job
  // written before a restart stays as it is).
  bool SendJob(const std::string& computer, const SpoolJob& job, const std::string& name, const std::string& what);
  // Streams fromPath, a file of this computer, into computer's spool in blocks and leaves the
  // Deliver job beside it; goes on from a checkpoint an interrupted copy of the job left.
  bool SendData(const std::string& computer, SpoolJob job, const std::string& what);
  // computer's spool folder, made if missing, once both ends are members and no link leads
  // there; empty, with the failure logged, otherwise.
  std::string SpoolToWrite(const std::string& computer, const std::string& from, const std::string& what);
  bool RunJob(const std::string& dir, const std::string& name);
  // Copies still streaming into this computer's spool (dir) whose target cannot take them end
  // now, failed or skipped in their record, rather than once all their data has come; the
  // sending service sees the record between blocks and stops.
  void CheckIncoming(const std::string& dir, const std::vector<host::DirEntry>& spool);
  // Why a file cannot go to the target `to` of this computer, known before any data: no such
  // drive, a missing folder, a folder in its place, or under Skip a file there already (then
  // skipped is set). Empty when nothing stands in the way yet.
  static std::string TargetProblem(const std::string& to, const std::string& ifExists, bool* skipped);
  // The record of the job being sent, when the receiving computer's service has ended it
  // (failed or skipped) while its data was on its way.
  std::optional<JobRecord> EndedByReceiver() const;
  bool DeliverData(const std::string& data, const SpoolJob& job, const std::string& what);
  // Moves fromHost (a file on the target's file system) to the target as ifExists says; the
  // Windows path it took, empty when skipped or failed (then Fail or Skip has said why).
  std::string Place(const std::string& fromHost, const std::string& to, const std::string& ifExists,
                    const std::string& what);
  void Skip(const std::string& what, const std::string& reason);
  void Cancel(const std::string& what);
  // Whether a job carried out again after a restart is still this service's to carry out: not
  // once it ended, nor once the other computer's service holds it (for a job the other one
  // carries out from the start, once it is no longer queued). Takes over what the record says
  // about its start and earlier resumes.
  bool TakeOver(Track& track, const std::string& what, bool othersOnceStarted = false);
  // Moves into place the whole, checked copy that a delivery killed after taking the data out
  // of the spool left beside the target; true when that ended the job.
  bool PlaceLeftCopy(const SpoolJob& job, const std::string& id, const std::string& what);
  // Where a checked Deliver job whose data left the spool before a restart went: the target,
  // or under KeepBoth one of its numbered names, holding that very data; empty when none does.
  std::string FindDelivered(const SpoolJob& job, const std::string& finalPath);
  void NoteResume(std::int64_t resumedAt, std::int64_t total, const std::string& what);
  // Hashes the blocks of data still on its way into this computer's spool as soon as they are
  // written whole, so that once the job arrives only the last ones are left to read.
  void CheckArriving(const std::string& spoolDir, const std::vector<host::DirEntry>& spool);
  void CheckArrivingPart(const std::string& spoolDir, const std::string& stem);
  // The hashes of the first blocks of the opened data of a Deliver job found before (while it
  // arrived, or by a check a restart interrupted), when they are of this very data.
  std::vector<std::uint64_t> CheckedBefore(const std::string& spoolDir, const std::string& stem,
                                           const struct stat& data, const SpoolJob& job, bool& fromFile);
  void SaveChecked(const std::string& spoolDir, const std::string& stem, const Checkpoint& checked);
  void SweepSpool();
  // At start: a job this service was copying or checking when it stopped, whose request or
  // job has gone since, ends failed, and the partial copy it made goes.
  void EndOrphanedJobs(const std::string& messagingDir);
  bool IsHere(const std::string& computer) const;
  void Fail(const std::string& what, const std::string& reason);
  void Done(const std::string& what, std::int64_t bytes, const std::string& finalPath = {},
            const std::string& note = {});
  // Tells the computer that asked for a job how it ended, through its spool.
  void Report(const SpoolJob& job, const std::string& result);
  // Between blocks: false (and the job ended as cancelled) once someone asked it to stop.
  bool GoOn(std::int64_t bytesDone);
  // The result word for a report of how the current job ended.
  std::string EndWord() const;
  // Why a path that another computer named may not be used here; empty when it may.
  std::string PeerPathProblem(const std::string& path) const;
  // Moves a peer's unusable item out of the way, with a log line.
  void SetAside(const std::string& path, const std::string& problem);

  const cfp::CompanionLog& log_;
  cluster::ClusterShare share_;
  std::string localId_;
  bool warnedLinkedSpool_ = false;
  bool warnedUnreachable_ = false;
  std::set<std::string> stuck_;  // message files that could not be taken, logged once
  std::set<std::string> unremovableJobs_;  // finished spool jobs whose removal failed, not run again
  // Jobs streaming into this computer's spool, by id: checked and found fine, or ended here
  // (kept ended, should the sender write its progress over the end before it saw it).
  std::set<std::string> incomingFine_, incomingEnded_;
  std::string lastFailure_;      // the reason Fail logged last, for the report to the asker
  JobRecords records_;
  Track* track_ = nullptr;       // the record of the job being carried out, if any
  bool verify_ = true;           // QOR_TRANSFER_VERIFY=0 copies as older services did (for measuring)
  // Whether data arriving in the spool is checked while it arrives: when the spool lies on the
  // file system of drive C:, where its check reads the spool (on another one, the check is
  // made on the copy beside the target, and reading the spool early would only cost).
  bool checkEarly_ = false;
  struct Arriving {
    Checkpoint checked;            // what was found: the data's identity and its blocks' hashes
    double savedMs = 0;            // when it was last kept in the spool
  };
  std::map<std::string, Arriving> arriving_;  // by job name
  int paceMs_ = 0;               // QOR_TEST_TRANSFER_PACE_MS: a pause after each block (tests)
  double lastClean_ = 0;
  host::OwningThread thread_;
};

}  // namespace qor::transfer
