#include "transfer/Receiver.h"

#include "databank/FaultHook.h"
#include "host/Clock.h"
#include "host/FileSystem.h"
#include "host/PeerFile.h"
#include "host/Prefix.h"
#include "transfer/BlockCopy.h"
#include "transfer/FileJobs.h"
#include "transfer/LocalJobs.h"
#include "transfer/Placement.h"
#include "transfer/Recovery.h"
#include "transfer/SpoolNames.h"

#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qor::transfer {

void Receiver::Start() {
  checkEarly_ = false;
  if (context_.verify && context_.share.valid() && !context_.localId.empty()) {
    struct stat spool{}, drive{};
    checkEarly_ = ::stat(host::HostPath(context_.share.SpoolDir(context_.localId)).c_str(), &spool) == 0 &&
                  ::stat(host::HostPath("C:\\").c_str(), &drive) == 0 && spool.st_dev == drive.st_dev;
  }
}

int Receiver::Poll() {
  const cluster::ClusterShare& share = context_.share;
  if (!share.valid() || context_.localId.empty()) return 0;
  const std::string dir = share.SpoolDir(context_.localId);
  if (dir.empty()) return 0;
  if (!host::NoLinkBelow(share.Root(), dir)) {
    // Someone replaced the folder with a link: what it leads to is not ours to run or move.
    if (!warnedLinkedSpool_)
      context_.log.Write("The spool " + dir + " is a link, or lies behind one: no job is taken from it");
    warnedLinkedSpool_ = true;
    return 0;
  }
  warnedLinkedSpool_ = false;
  // One listing serves both looks at data on its way (on a network share each costs a round
  // trip per poll); a job run in between only takes parts away, which the check finds gone.
  std::vector<host::DirEntry> entries;
  // A network client lists the folder from its cache for a while: data on its way would show
  // only once a large copy to a target that cannot take it was over. Made to look again a few
  // times a second, not at every poll, for the file server's sake.
  host::RefreshListing(host::HostPath(dir), "oska");
  host::DirectoryReader reader(dir);
  const bool listed = reader.Ok();
  while (listed && reader.Read(entries, 256, false)) {
  }
  if (listed) CheckIncoming(dir, entries);
  int taken = 0;
  for (const auto& name : cluster::ClusterShare::Pending(dir, kJobSuffix))
    if (RunJob(dir, name)) ++taken;
  if (checkEarly_ && listed) arrival_.Look(dir, entries);
  return taken;
}

void Receiver::CheckIncoming(const std::string& dir, const std::vector<host::DirEntry>& entries) {
  JobRecords& records = context_.records;
  if (!records.valid()) return;
  // A sender streams a job's data into "." + id + ".part" here, after writing the job's record.
  std::set<std::string> onTheWay;
  for (const auto& e : entries) {
    if (e.isDir) continue;
    const SpoolName n = ParseSpoolName(e.name);
    if (n.kind != SpoolFile::Part) continue;
    const std::string& id = n.stem;
    if (!IsJobId(id)) continue;
    onTheWay.insert(id);
    if (incomingFine_.count(id)) continue;
    // The record is another computer's writing: only a copy from another computer to this one
    // is judged here; anything else waits for its job as before.
    auto rec = records.Read(id);
    if (!rec || (rec->action != "Copy" && rec->action != "Move") || !context_.IsHere(rec->toComputer) ||
        context_.IsHere(rec->fromComputer)) {
      incomingFine_.insert(id);
      continue;
    }
    // Only while its sender still holds it: once ended, or checked here, it is past this.
    if (rec->state != JobRecord::State::Queued && rec->state != JobRecord::State::Copying) continue;
    bool skipped = false;
    std::string why = context_.PeerPathProblem(rec->toPath);
    if (why.empty()) why = TargetProblem(rec->toPath, rec->ifExists, &skipped);
    if (why.empty()) {
      incomingFine_.insert(id);
      continue;
    }
    // Written again on a later round should the sender put its progress over it before it
    // looked.
    rec->state = skipped ? JobRecord::State::Skipped : JobRecord::State::Failed;
    rec->reason = why;
    rec->endedMs = rec->updatedMs = host::EpochMilliseconds();
    const std::string what = "job " + id + " from [" + rec->fromComputer + "] (" + rec->fromPath + " -> " + rec->toPath + ")";
    if (auto written = records.Write(*rec); !written)
      context_.log.Write("Could not end the record of " + what + ": " + written.reason());
    else if (incomingEnded_.insert(id).second)
      context_.log.Write(std::string(skipped ? "SKIPPED " : "FAILED ") + what + " before its data arrived: " + why);
  }
  std::erase_if(incomingFine_, [&](const std::string& id) { return !onTheWay.count(id); });
  // An ended job stays known until its job is run here, should its sender have finished
  // sending before it saw the end (its data then lies here under the job's name).
  std::erase_if(incomingEnded_, [&](const std::string& id) {
    return !onTheWay.count(id) && host::KindOf(InFolder(dir, DataFileName(id))) == host::EntryKind::Missing &&
           host::KindOf(InFolder(dir, JobFileName(id))) == host::EntryKind::Missing;
  });
}

bool Receiver::RunJob(const std::string& dir, const std::string& name) {
  const cfp::CompanionLog& log = context_.log;
  JobRecords& records = context_.records;
  const std::string& localId = context_.localId;
  const std::string stem = name.substr(0, name.size() - kJobSuffix.size());
  const std::string jobPath = InFolder(dir, name);
  const std::string data = InFolder(dir, DataFileName(stem));
  // Another computer wrote the job: only a regular file of a sane size is read.
  host::PeerFile file = host::PeerFile::Open(jobPath, context_.share.Root());
  if (file.status() == host::PeerFile::Status::Missing) return false;
  constexpr std::int64_t kJobBytes = 64 * 1024;
  auto text = file.ok() ? file.ReadAll(kJobBytes) : std::nullopt;
  auto dropData = [&] {
    const host::EntryKind kind = host::KindOf(data);
    if (kind == host::EntryKind::File) (void)host::Remove(data);
    else if (kind != host::EntryKind::Missing) context_.SetAside(data, "is not a regular file");
  };
  if (!text) {
    context_.SetAside(jobPath,
                      file.status() == host::PeerFile::Status::TooLarge ? "is larger than 64 KiB" : file.Problem());
    dropData();
    return true;
  }
  // The job goes only once it is carried out or refused: a service killed before that runs it
  // again when it starts again.
  // One that cannot be removed is not run again by this service.
  if (unremovableJobs_.count(name)) return false;
  struct RemoveAtEnd {
    Receiver& receiver;
    const std::string& path;
    const std::string& name;
    ~RemoveAtEnd() {
      if (host::Remove(path) || host::KindOf(path) == host::EntryKind::Missing) return;
      receiver.unremovableJobs_.insert(name);
      receiver.context_.log.Write("Could not remove the finished job " + path);
    }
  } removeJob{*this, jobPath, name};
  const auto job = SpoolJob::Parse(*text);
  const std::string what = "spool job " + name;
  JobTracker untracked(log);
  if (!job) {
    dropData();
    untracked.Fail(what, "not a job");
    return true;
  }
  // The share is the trust boundary, but a job must still come from a computer of the cluster.
  if (!context_.share.IsMember(job->from)) {
    dropData();
    untracked.Fail(what + " (" + job->action + " " + job->toPath + ")", "sender [" + job->from + "] is not in the cluster");
    return true;
  }
  // Acted on only when the computer it names signed it for this one: any member can write here.
  {
    std::string_view signedPart;
    const auto signature = keys::TakeLastLine(*text, signedPart);
    std::string pinned;
    const std::string problem =
        context_.peers.Problem(cluster::kSpoolJob, signature, signedPart, job->from, context_.localId, &pinned);
    if (!pinned.empty()) log.Write("Pinned the key of [" + host::LogPrefix(job->from, 64) + "] on first sight: " + pinned);
    if (!problem.empty()) {
      const bool moved = host::SetAside(jobPath);
      log.Write((moved ? "Set aside spool job " : "Could not set aside spool job ") + jobPath + " from [" +
                host::LogPrefix(job->from, 64) + "] (" + host::LogPrefix(job->action, 16) + " " +
                host::LogPrefix(job->toPath) + "): " + problem);
      if (host::KindOf(data) != host::EntryKind::Missing && !host::SetAside(data))
        log.Write("Could not set aside " + data);
      return true;
    }
  }
  const std::string desc = what + " from [" + job->from + "]: " + job->action + " " +
                           (job->fromPath.empty() ? "" : job->fromPath + " -> ") + job->toPath;
  if (job->action == "Report") {
    dropData();
    log.Write("REPORT from [" + job->from + "]: " + job->result);
    // A move whose file this computer sent: it goes once the copy arrived, and stays otherwise.
    const bool reportedDone = job->result.rfind("DONE", 0) == 0;
    // The record tells how the job ended already, unless the other computer could not write it.
    if (!job->jobId.empty())
      if (auto rec = records.Read(job->jobId); rec && !rec->Finished()) {
        JobTracker track(log, records, *rec);
        const std::string& res = job->result;
        const auto state = res.rfind("DONE", 0) == 0        ? JobRecord::State::Arrived
                           : res.rfind("SKIPPED", 0) == 0   ? JobRecord::State::Skipped
                           : res.rfind("CANCELLED", 0) == 0 ? JobRecord::State::Cancelled
                                                            : JobRecord::State::Failed;
        track.End(state, state == JobRecord::State::Arrived ? std::string{} : res);
      }
    if (!job->jobId.empty()) FinishMove(context_, job->jobId, reportedDone);
    return true;
  }
  // The job's record: the one its asker made, or for a job of an older service one named
  // after the job, the same after a restart.
  std::string id = job->jobId;
  if (id.empty()) {
    id = JobIdPrefix(job->from) + "-s" + (IsJobId(stem) ? stem : Hex(XXH3_64bits(stem.data(), stem.size())));
    if (!IsJobId(id)) id = NewJobId(job->from);
  }
  JobRecord rec;
  rec.id = id;
  rec.action = IsJobAction(job->action) ? job->action : "Copy";  // Deliver and Fetch are copies
  // Without a record the job came from the asker (a download's asker made one when it asked).
  rec.asker = job->from;
  // A Fetch and a Move send a file of this computer to the asker.
  const bool sends = job->action == "Fetch" || job->action == "Move";
  rec.fromComputer = sends || job->action == "Rename" ? localId : job->action == "Deliver" ? job->from : std::string{};
  rec.fromPath = job->fromPath;
  rec.toComputer = sends ? job->from : localId;
  rec.toPath = job->toPath;
  rec.ifExists = job->ifExists;
  rec.bytesTotal = job->size;
  rec.startedMs = host::EpochMilliseconds();
  const std::string asked = " [" + job->from + "] -> [" + localId + "] " +
                            (job->fromPath.empty() ? "" : job->fromPath + " -> ") + job->toPath;
  std::optional<JobRecord> before = records.Read(id);
  if (before) {
    // Ours from here on: keep what the asker said and how far it went.
    rec = *before;
    if (before->Finished()) {
      // Carried out before a restart, its job not yet removed; or ended here while its data
      // came, which the sender saw too late: then the asker has not heard why.
      dropData();
      log.Write("Job " + id + " (" + desc + ") has ended already: " + StateName(before->state));
      if (incomingEnded_.erase(id) && !before->reason.empty())
        sender_.Report(*job, std::string(before->state == JobRecord::State::Skipped ? "SKIPPED " : "FAILED ") +
                                 job->action + asked + ": " + before->reason);
      return true;
    }
  }
  JobTracker track(log, records, rec);
  track.existed = before.has_value();
  auto report = [&](const std::string& tail = {}) {
    const std::string word = track.EndWord();
    sender_.Report(*job, word + " " + job->action + asked + (word == "DONE" ? tail : ": " + track.lastFailure()));
  };
  if (records.CancelRequested(id)) {
    dropData();
    track.Cancel(desc);
    report();
    return true;
  }
  // A peer names paths of this computer: each must stay on this computer's drives, and must
  // not pass through a link that someone placed in the share.
  const std::string& local = sends ? job->fromPath : job->toPath;
  std::string why = context_.PeerPathProblem(local);
  if (why.empty() && job->action == "Rename") why = context_.PeerPathProblem(job->fromPath);
  if (!why.empty()) {
    dropData();
    track.Fail(desc, why);
    report();
    return true;
  }
  if (job->action == "Deliver") {
    const auto size = host::Stat(data);
    if (!size && host::KindOf(data) == host::EntryKind::Missing) {
      // The data is written before the job and leaves the spool only by being delivered: a
      // service killed after moving it into place and before removing the job left this. A
      // checked job finds where it went by its checksum. One from a spool on another file
      // system may have been killed between taking its data out and moving its copy in.
      if (PlaceLeftCopy(track, *job, id, desc)) {
        report();
        return true;
      }
      const std::string placed = job->checksum.empty() ? (host::Stat(job->toPath) ? job->toPath : std::string{})
                                                       : FindDelivered(context_, *job, rec.finalPath);
      if (!placed.empty()) {
        track.Done(desc + " (delivered before a restart)", job->size, placed);
        report();
        return true;
      }
    }
    const bool delivered = DeliverData(data, *job, desc, track);
    // What was found while it arrived is of no more use, whichever way the job ended.
    arrival_.Forget(dir, stem);
    if (delivered) {
      databank::FaultPoint("transfer-delivered");
      report(size ? ", " + BytesOf(size->size) : std::string{});
    } else {
      report();
    }
  } else if (job->action == "Delete") {
    dropData();
    track.Set(JobRecord::State::Copying);
    DeleteHere(track, job->toPath, desc);
    report();
  } else if (job->action == "MakeFolder" || job->action == "Rename") {
    dropData();
    track.Set(JobRecord::State::Copying);
    OperationHere(context_, track, job->action, job->fromPath, job->toPath, job->ifExists, desc);
    report();
  } else if (job->action == "Move") {  // as a Fetch, its source going once the copy arrived
    dropData();
    SpoolJob deliver = NewSpoolJob("Deliver", localId, job->fromPath, job->toPath);
    deliver.jobId = job->jobId;
    deliver.ifExists = job->ifExists;
    if (!SendMove(context_, sender_, job->from, deliver, desc, track)) report();
  } else {  // Fetch: send our file back to the asking computer, whose service reports arrival
    dropData();
    SpoolJob deliver = NewSpoolJob("Deliver", localId, job->fromPath, job->toPath);
    deliver.jobId = job->jobId;
    deliver.ifExists = job->ifExists;
    if (!sender_.SendData(job->from, deliver, desc, track)) report();
  }
  return true;
}

bool Receiver::DeliverData(const std::string& data, const SpoolJob& job, const std::string& what,
                           JobTracker& track) {
  const std::string& to = job.toPath;
  // The data must be the peer's own file, not a link to one of ours or a FIFO: what is moved
  // into place is exactly the file opened here.
  host::PeerFile file = host::PeerFile::Open(data, context_.share.Root());
  if (file.status() == host::PeerFile::Status::Missing)
    return track.Fail(what, "its data is missing from the spool"), false;
  if (!file.ok()) {
    context_.SetAside(data, file.Problem());
    return track.Fail(what, "its data " + file.Problem()), false;
  }
  struct stat opened{};
  if (::fstat(file.fd(), &opened) != 0) return track.Fail(what, "its data cannot be read"), false;
  auto fail = [&](const std::string& reason) {
    (void)host::Remove(data);
    track.Fail(what, reason);
    return false;
  };
  bool skipped = false;
  const std::string why = TargetProblem(to, job.ifExists, &skipped);
  if (!why.empty() && !skipped) return fail(why);
  track.record().bytesTotal = opened.st_size;
  track.record().bytesDone = opened.st_size;
  if (skipped) {
    (void)host::Remove(data);
    return track.Skip(what, why), false;
  }
  const std::string folder(host::DirectoryPart(to));
  if (job.size >= 0 && opened.st_size != job.size)
    return fail("its data is " + BytesOf(opened.st_size) + " long, " + BytesOf(job.size) + " were sent");
  const bool check = !job.checksum.empty();
  auto mismatch = [&](const std::string& found) {
    return fail("checksum mismatch: the data was damaged on its way (sent " + job.checksum + ", found " + found + ")");
  };
  const int paceMs = context_.paceMs;
  auto goOn = [&](std::int64_t) {
    if (paceMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
    return track.GoOn(opened.st_size);
  };
  struct stat folderSt{};
  const bool sameFs = ::stat(host::HostPath(folder).c_str(), &folderSt) == 0 && folderSt.st_dev == opened.st_dev;
  std::string fromHost = host::HostPath(data);
  std::string temp;  // a copy beside the target, when the spool lies on another file system
  if (sameFs) {
    if (check) {
      track.Set(JobRecord::State::Verifying);
      // Only the blocks not found right before (while the data arrived, or by a check that a
      // restart interrupted) are read now; what is found is kept beside the data as it goes.
      const std::string spoolDir(host::DirectoryPart(data));
      std::string stem(host::FileNamePart(data));
      stem.resize(stem.size() - std::min<std::size_t>(stem.size(), kDataSuffix.size()));
      bool fromFile = false;
      std::vector<std::uint64_t> found = arrival_.CheckedBefore(spoolDir, stem, opened, job, fromFile);
      if (fromFile && !found.empty())
        context_.log.Write("RESUMED checking " + what + " at " +
                           std::to_string(std::min<std::int64_t>(
                               static_cast<std::int64_t>(found.size()) * job.blockSize, opened.st_size)) +
                           " of " + BytesOf(opened.st_size));
      Checkpoint kept;
      kept.size = opened.st_size;
      kept.blockSize = job.blockSize;
      kept.run = RunOf(job.run);
      kept.device = static_cast<std::int64_t>(opened.st_dev);
      kept.inode = static_cast<std::int64_t>(opened.st_ino);
      auto save = [&](const std::vector<std::uint64_t>& hashes) {
        kept.hashes = hashes;
        arrival_.Save(spoolDir, stem, kept);
      };
      const CopyOutcome sum = ChecksumOfFile(file.fd(), job.blockSize, goOn, found, save, kRecordMs);
      if (sum.end == CopyOutcome::End::Stopped) return (void)host::Remove(data), track.Cancel(what), false;
      if (sum.end == CopyOutcome::End::Failed) return fail("its data " + sum.reason);
      if (sum.checksum != job.checksum) return mismatch(sum.checksum);
    }
  } else {
    // Copied beside the target (going on from a checkpoint after a restart), the copy's
    // blocks read back and hashed as they are written, so that what is checked is what will
    // take the target's name; then moved into place from there.
    track.Set(JobRecord::State::Verifying);
    const std::string id = track.tracked() ? track.id() : cluster::ClusterShare::UniqueName();
    temp = InFolder(folder, PartFileName(id));
    const std::string checkpoint = InFolder(folder, CheckpointFileName(id));
    const CopyOutcome copied = CopyInBlocks(file.fd(), host::HostPath(temp), host::HostPath(checkpoint), goOn, kRecordMs,
                                            0, check ? job.blockSize : kBlockBytes, HashOf::Copy);
    (void)host::Remove(checkpoint);
    if (copied.end != CopyOutcome::End::Done) (void)host::Remove(temp);
    if (copied.end == CopyOutcome::End::Stopped) return (void)host::Remove(data), track.Cancel(what), false;
    if (copied.end == CopyOutcome::End::Failed) return fail("copy failed: " + copied.reason);
    track.NoteResume(copied.resumedAt, opened.st_size, what);
    if (check && copied.checksum != job.checksum) {
      (void)host::Remove(temp);
      return mismatch(copied.checksum);
    }
    fromHost = host::HostPath(temp);
  }
  track.record().checksum = job.checksum;
  if (context_.records.CancelRequested(track.id())) {
    if (!temp.empty()) (void)host::Remove(temp);
    (void)host::Remove(data);
    return track.Cancel(what), false;
  }
  if (!sameFs) {
    // The data leaves the spool before its copy goes into place: a service killed in between
    // finds the copy and moves it in, one killed after finds it delivered; neither sees the
    // data again and delivers it twice (a kept-both second file).
    if (!host::Remove(data)) {
      const int e = errno;
      if (host::KindOf(data) != host::EntryKind::Missing) {
        (void)host::Remove(temp);
        return track.Fail(what, "cannot take its data out of the spool: " + PlainError(e)), false;
      }
    }
    databank::FaultPoint("transfer-placing");
  }
  const std::string placed = Place(fromHost, to, job.ifExists, what, track);
  if (placed.empty()) {
    if (!temp.empty()) (void)host::Remove(temp);
    (void)host::Remove(data);
    return false;
  }
  if (sameFs) {
    // Swapped for something else between the open and the move: take it back out.
    struct stat moved{};
    const std::string placedHost = host::HostPath(placed);
    if (::lstat(placedHost.c_str(), &moved) != 0 || !S_ISREG(moved.st_mode) || moved.st_ino != opened.st_ino ||
        moved.st_dev != opened.st_dev) {
      ::unlink(placedHost.c_str());
      return track.Fail(what, "its data was replaced while being delivered"), false;
    }
  }
  databank::FaultPoint("transfer-placed");
  track.Done(what + (placed != to ? " as " + placed : std::string{}), opened.st_size, placed,
             check ? "checksum " + job.checksum : std::string{});
  return true;
}

}  // namespace qor::transfer
