#include "transfer/Sender.h"

#include "databank/FaultHook.h"
#include "host/FileOps.h"
#include "host/PeerFile.h"
#include "host/Prefix.h"
#include "transfer/BlockCopy.h"
#include "transfer/LocalJobs.h"
#include "transfer/SpoolNames.h"

#include <cerrno>
#include <optional>

namespace qor::transfer {

SpoolJob NewSpoolJob(std::string action, std::string from, std::string fromPath, std::string toPath) {
  SpoolJob j;
  j.action = std::move(action);
  j.from = std::move(from);
  j.fromPath = std::move(fromPath);
  j.toPath = std::move(toPath);
  return j;
}

bool Sender::SendJob(const std::string& computer, const SpoolJob& job, const std::string& name,
                     const std::string& what, JobTracker& track) const {
  const std::string dir = SpoolToWrite(computer, job.from, what, track);
  if (dir.empty()) return false;
  const std::string path = InFolder(dir, JobFileName(name));
  if (!host::WriteAtomic(path, job.Serialize(), false)) {
    const int e = errno;
    // Written before a restart: the job is there, once.
    if (host::KindOf(path) == host::EntryKind::File) return true;
    return track.Fail(what, "cannot write the job into " + dir + ": " + PlainError(e)), false;
  }
  if (job.action != "Report") context_.log.Write("SENT " + what + " to [" + computer + "]: its service finishes it");
  return true;
}

std::string Sender::SpoolToWrite(const std::string& computer, const std::string& from, const std::string& what,
                                 JobTracker& track) const {
  const cluster::ClusterShare& share = context_.share;
  if (!share.valid()) return track.Fail(what, "no cluster share"), std::string();
  if (!share.IsMember(computer))
    return track.Fail(what, "computer [" + computer + "] is not in the cluster"), std::string();
  if (!share.IsMember(from)) return track.Fail(what, "this computer [" + from + "] is not in the cluster"), std::string();
  std::string dir = share.SpoolDir(computer);
  if (!host::NoLinkBelow(share.Root(), dir))
    return track.Fail(what, "the spool " + dir + " is a link, or lies behind one"), std::string();
  if (!host::IsDirectory(dir) && !host::MakeDirectories(dir))
    return track.Fail(what, "cannot make spool " + dir), std::string();
  return dir;
}

bool Sender::SendData(const std::string& computer, SpoolJob job, const std::string& what, JobTracker& track) const {
  const cfp::CompanionLog& log = context_.log;
  const std::string dir = SpoolToWrite(computer, job.from, what, track);
  if (dir.empty()) return false;
  const std::string name = job.jobId.empty() ? cluster::ClusterShare::UniqueName() : job.jobId;
  const std::string jobPath = InFolder(dir, JobFileName(name)), data = InFolder(dir, DataFileName(name));
  const std::string part = InFolder(dir, PartFileName(name)), checkpoint = InFolder(dir, CheckpointFileName(name));
  // Handed over before a restart: the other computer's service has it. A service killed after
  // writing the job and before removing its checkpoint left that behind.
  if (host::KindOf(jobPath) == host::EntryKind::File) {
    log.Write("Job " + name + " (" + what + ") was handed over before a restart");
    track.Release();
    (void)host::Remove(checkpoint);
    return true;
  }
  // ... and perhaps carried out since: the other service records its end before it removes
  // the job, so a job that is gone and a record that says so mean it is done.
  if (track.tracked() && track.existed)
    if (const auto now = context_.records.Read(track.id());
        now && (now->Finished() || now->state == JobRecord::State::Verifying)) {
      log.Write("Job " + name + " (" + what + ") was carried out by [" + computer + "] before a restart");
      track.Release();
      (void)host::Remove(checkpoint);
      return true;
    }
  const auto src = host::Stat(job.fromPath);
  if (const std::string why = SourceProblem(job.fromPath, src); !why.empty()) return track.Fail(what, why), false;
  track.record().bytesTotal = src->size;
  track.Set(JobRecord::State::Copying);
  auto cleanUp = [&] {
    (void)host::Remove(part);
    (void)host::Remove(checkpoint);
  };
  if (!context_.verify) {
    // As older services copy: in one go, unchecked.
    errno = 0;
    if (!host::Copy(job.fromPath, data, false))
      return track.Fail(what, "copy into the share failed: " + PlainError(errno)), false;
  } else {
    std::string problem;
    const auto source = OpenSource(job.fromPath, problem);
    if (!source) return track.Fail(what, problem), false;
    const int in = source->fd();
    // The receiving service may end the job while its data is on the way (a target it cannot
    // take): its end and reason stand, and nothing more is sent.
    std::optional<JobRecord> endedThere;
    auto endAsReceiverSaid = [&] {
      cleanUp();
      log.Write(std::string(endedThere->state == JobRecord::State::Skipped ? "SKIPPED " : "FAILED ") + what + ": " +
                endedThere->reason + " (found by [" + computer + "] before the data arrived)");
      track.Adopt(*endedThere);
      return false;
    };
    const CopyOutcome copied = CopyInBlocks(
        in, host::HostPath(part), host::HostPath(checkpoint),
        [&](std::int64_t done) { return !(endedThere = track.EndedByReceiver()) && track.GoOn(done); }, kRecordMs,
        context_.paceMs);
    if (endedThere || (copied.end == CopyOutcome::End::Done && (endedThere = track.EndedByReceiver())))
      return endAsReceiverSaid();
    if (copied.end == CopyOutcome::End::Stopped) return cleanUp(), track.Cancel(what), false;
    if (copied.end == CopyOutcome::End::Failed) return cleanUp(), track.Fail(what, copied.reason), false;
    track.NoteResume(copied.resumedAt, src->size, what);
    job.size = src->size;
    job.checksum = copied.checksum;
    job.blockSize = kBlockBytes;
    job.run = Hex(copied.run);
    (void)host::Remove(data);  // an earlier attempt's, killed before its job was written
    if (!host::Rename(part, data)) {
      const int e = errno;
      cleanUp();
      return track.Fail(what, "cannot finish the copy in the share: " + PlainError(e)), false;
    }
    track.record().checksum = copied.checksum;
  }
  databank::FaultPoint("transfer-sent-data");
  // The last word of this service on the record: once the job is there, the other computer's
  // service writes it.
  track.Bytes(src->size, true);
  // The job goes in last: once a reader sees it, its data is complete.
  if (!host::WriteAtomic(jobPath, job.Serialize(), false)) {
    const int e = errno;
    (void)host::Remove(data);
    cleanUp();
    return track.Fail(what, "cannot write the job into " + dir + ": " + PlainError(e)), false;
  }
  track.Release();
  (void)host::Remove(checkpoint);
  log.Write("SENT " + what + " to [" + computer + "], " + BytesOf(src->size) + ": its service finishes it");
  databank::FaultPoint("transfer-handed-over");
  return true;
}

void Sender::Report(const SpoolJob& job, const std::string& result) const {
  if (context_.IsHere(job.from)) return;
  SpoolJob report = NewSpoolJob("Report", context_.localId, job.fromPath, job.toPath);
  report.result = result;
  report.jobId = job.jobId;
  JobTracker untracked(context_.log);
  SendJob(job.from, report, cluster::ClusterShare::UniqueName(), "report to [" + job.from + "]", untracked);
}

}  // namespace qor::transfer
