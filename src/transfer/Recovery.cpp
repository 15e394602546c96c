#include "transfer/Recovery.h"

#include "host/Clock.h"
#include "host/FileOps.h"
#include "host/PeerFile.h"
#include "host/Prefix.h"
#include "transfer/BlockCopy.h"
#include "transfer/Placement.h"
#include "transfer/SpoolNames.h"

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qor::transfer {
namespace {

// A spool temporary untouched for this long belongs to nobody any more.
constexpr std::int64_t kStaleSeconds = 10 * 60;

}  // namespace

void SweepSpool(const TransferContext& context) {
  if (!context.share.valid() || context.localId.empty()) return;
  const std::string dir = context.share.SpoolDir(context.localId);
  auto list = host::List(dir);
  if (!list) return;
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  std::set<std::string> jobs;
  for (const auto& e : *list)
    if (const SpoolName n = ParseSpoolName(e.name); n.kind == SpoolFile::Job) jobs.insert(n.stem);
  for (const auto& e : *list) {
    if (e.isDir || now - e.mtimeSec < kStaleSeconds) continue;
    const SpoolName n = ParseSpoolName(e.name);
    const bool orphanData = n.kind == SpoolFile::Data && !jobs.count(n.stem);
    // A copy on its way, its checkpoint and what its check found stay as long as their job
    // may still go on.
    if (n.kind == SpoolFile::Part || n.kind == SpoolFile::Checkpoint || n.kind == SpoolFile::Checked) {
      const auto rec = context.records.Read(n.stem);
      if (rec && !rec->Finished()) continue;
    }
    if (e.hidden || orphanData) {
      if (host::Remove(InFolder(dir, e.name))) context.log.Write("Removed leftover " + InFolder(dir, e.name));
    }
  }
}

void EndOrphanedJobs(TransferContext& context, const std::set<std::string>& carried) {
  JobRecords& records = context.records;
  const cluster::ClusterShare& share = context.share;
  const cfp::CompanionLog& log = context.log;
  if (!records.valid() || context.localId.empty()) return;
  using State = JobRecord::State;
  const std::string ownSpool = share.valid() ? share.SpoolDir(context.localId) : std::string{};
  auto hasJob = [](const std::string& spool, const std::string& id) {
    return !spool.empty() && host::KindOf(InFolder(spool, JobFileName(id))) != host::EntryKind::Missing;
  };
  // Only a hidden partial copy or checkpoint of this job that is a file of its own (no link, no
  // second name) goes: what this service made, not what someone put in its place.
  auto removeOwn = [&](const std::string& folder, const std::vector<std::string>& names) {
    for (const auto& name : names) {
      const std::string win = InFolder(folder, name), path = host::HostPath(win);
      struct stat st{};
      if (path.empty() || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) continue;
      if (::unlink(path.c_str()) == 0) log.Write("Removed " + win + ", left by an interrupted copy");
    }
  };
  for (const JobRecord& r : records.Involving(context.localId)) {
    if ((r.action != "Copy" && r.action != "Move") || !IsJobId(r.id)) continue;
    // This service's to carry on: sending (or copying here) while copying, receiving while checking.
    const bool sending = r.state == State::Copying && context.IsHere(r.fromComputer);
    const bool receiving = r.state == State::Verifying && context.IsHere(r.toComputer);
    if (!sending && !receiving) continue;
    const bool toHere = context.IsHere(r.toComputer);
    const std::string otherSpool = !toHere && share.valid() && share.IsMember(r.toComputer)
                                       ? share.SpoolDir(host::Trim(r.toComputer))
                                       : std::string{};
    if (carried.count(r.id) || hasJob(ownSpool, r.id) || (!toHere && (otherSpool.empty() || hasJob(otherSpool, r.id))))
      continue;
    // Read again now that nothing carries it: a record the other computer's service moved on
    // meanwhile is no longer this one's.
    auto now = records.Read(r.id);
    if (!now || now->state != r.state || now->updatedMs != r.updatedMs) continue;
    const std::string what = "job " + r.id + " (" + r.fromPath + " to " + r.toPath + ")";
    const std::vector<std::string> partial = {PartFileName(r.id), CheckpointFileName(r.id),
                                              CheckpointTempFileName(r.id)};
    if (toHere) {
      // Beside a target the record (which any member of the cluster can write) names, only a
      // partial copy that its checkpoint vouches for: a file of this name and no bigger.
      const std::string folder(host::DirectoryPart(r.toPath));
      const auto part =
          context.PeerPathProblem(r.toPath).empty() ? host::Stat(InFolder(folder, PartFileName(r.id))) : std::nullopt;
      const auto ckpt = part ? ReadCheckpoint(InFolder(folder, CheckpointFileName(r.id)), {}) : std::nullopt;
      if (ckpt && !part->isDir && part->size <= ckpt->size) removeOwn(folder, partial);
    } else if (host::NoLinkBelow(share.Root(), otherSpool)) {
      // With its data too when it was killed after finishing it and before writing the job.
      std::vector<std::string> names = partial;
      names.push_back(DataFileName(r.id));
      removeOwn(otherSpool, names);
    }
    // An upload or a copy asked here goes on from its request, anything else from its job.
    const bool fromRequest = context.IsHere(r.asker) && context.IsHere(r.fromComputer);
    now->state = State::Failed;
    now->reason = std::string("interrupted, and its ") + (fromRequest ? "request" : "job") +
                  " was removed before it could go on";
    now->endedMs = now->updatedMs = host::EpochMilliseconds();
    if (auto written = records.Write(*now); !written)
      log.Write("Could not end the record of " + what + ": " + written.reason());
    else
      log.Write("FAILED " + what + ": " + now->reason);
  }
}

bool PlaceLeftCopy(JobTracker& track, const SpoolJob& job, const std::string& id, const std::string& what) {
  const std::string folder(host::DirectoryPart(job.toPath));
  const std::string temp = InFolder(folder, PartFileName(id)), checkpoint = InFolder(folder, CheckpointFileName(id));
  const std::string tempHost = host::HostPath(temp);
  struct stat st{};
  if (tempHost.empty() || ::lstat(tempHost.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Only a copy that is whole goes into place (one still being made keeps its checkpoint
  // beside it); anything else is a leftover.
  bool whole = (job.size < 0 || st.st_size == job.size) && host::KindOf(checkpoint) == host::EntryKind::Missing;
  if (whole && !job.checksum.empty()) {
    host::PeerFile copy = host::PeerFile::Open(temp);
    const CopyOutcome sum =
        copy.ok() ? ChecksumOfFile(copy.fd(), job.blockSize, [](std::int64_t) { return true; }) : CopyOutcome{};
    whole = copy.ok() && sum.end == CopyOutcome::End::Done && sum.checksum == job.checksum;
  }
  if (!whole) {
    (void)host::Remove(temp);
    (void)host::Remove(checkpoint);
    return false;
  }
  track.record().checksum = job.checksum;
  track.record().bytesTotal = st.st_size;
  const std::string placed = Place(tempHost, job.toPath, job.ifExists, what, track);
  if (placed.empty()) {
    (void)host::Remove(temp);
    return true;
  }
  track.Done(what + " (moved into place after a restart)" + (placed != job.toPath ? " as " + placed : std::string{}),
             st.st_size, placed, job.checksum.empty() ? std::string{} : "checksum " + job.checksum);
  return true;
}

std::string FindDelivered(const TransferContext& context, const SpoolJob& job, const std::string& finalPath) {
  std::vector<std::string> candidates;
  if (!finalPath.empty()) candidates.push_back(finalPath);
  candidates.push_back(job.toPath);
  if (job.ifExists == "KeepBoth")
    for (int n = 2; n < 1000 && host::KindOf(NumberedName(job.toPath, n)) == host::EntryKind::File; ++n)
      candidates.push_back(NumberedName(job.toPath, n));
  for (const auto& c : candidates) {
    if (!context.PeerPathProblem(c).empty()) continue;
    const auto st = host::Stat(c);
    if (!st || st->isDir || st->size != job.size) continue;
    // A peer may have put a FIFO or a link there (the target may lie in the share).
    host::PeerFile file = host::PeerFile::Open(c);
    if (!file.ok()) continue;
    const CopyOutcome sum = ChecksumOfFile(file.fd(), job.blockSize, [](std::int64_t) { return true; });
    if (sum.end == CopyOutcome::End::Done && sum.checksum == job.checksum) return c;
  }
  return {};
}

}  // namespace qor::transfer
