/*
 * Carries out copies and deletes within one computer, each outcome logged and recorded through the
 * JobTracker passed in. CopyHere checks source and target, copies in blocks into a hidden part
 * file with a checkpoint, and only then has Place give it the target's name. DeleteHere removes a
 * single file, never a folder. Both return false when the job did not arrive, and the tracker has
 * already logged and recorded the reason.
 */
#include "transfer/LocalJobs.h"

#include "host/Prefix.h"
#include "transfer/BlockCopy.h"
#include "transfer/Placement.h"
#include "transfer/SpoolNames.h"

#include <cerrno>

namespace qor::transfer {

// Judges only what Stat saw; opening the file later may still fail.
std::string SourceProblem(const std::string& from, const std::optional<host::FileInfo>& src) {
  if (!src) return "source file missing: " + from;
  if (src->isDir) return "source is a folder: " + from;
  if (src->special()) return std::string("source is ") + host::KindPhrase(src->kind) + ", not a file: " + from;
  return {};
}

std::optional<host::PeerFile> OpenSource(const std::string& from, std::string& problem) {
  host::PeerFile f = host::PeerFile::OpenFollowingLinks(from);
  if (f.ok()) return f;
  // errno is saved at once, before building the message can change it. An unreadable file gets the
  // system's words; any other status gets the file's own phrase.
  const int e = errno;
  problem = f.status() == host::PeerFile::Status::Unreadable ? "cannot read the source: " + PlainError(e)
                                                              : "the source " + f.Problem() + ": " + from;
  return std::nullopt;
}

bool CopyHere(const TransferContext& context, JobTracker& track, const std::string& from, const std::string& to,
              const std::string& what) {
  const auto src = host::Stat(from);
  if (const std::string why = SourceProblem(from, src); !why.empty()) return track.Fail(what, why), false;
  // An untracked copy has no IfExists, so TargetProblem is given an empty one.
  const std::string ifExists = track.tracked() ? track.record().ifExists : std::string{};
  bool skipped = false;
  // TargetProblem sets skipped when the target is to stay as it is, so the job ends Skipped rather
  // than Failed.
  if (const std::string why = TargetProblem(to, ifExists, &skipped); !why.empty())
    return (skipped ? track.Skip(what, why) : track.Fail(what, why)), false;
  const std::string folder(host::DirectoryPart(to));
  std::string problem;
  const auto source = OpenSource(from, problem);
  if (!source) return track.Fail(what, problem), false;
  const int in = source->fd();
  // The copy grows under a hidden name beside the target, with its checkpoint, and takes the
  // target's name only once each of its blocks has been read back and found equal to the
  // source's (block by block, beside the copying).
  const std::string id = track.tracked() ? track.id() : NewJobId(context.localId);
  const std::string part = InFolder(folder, PartFileName(id)), checkpoint = InFolder(folder, CheckpointFileName(id));
  auto cleanUp = [&] {
    (void)host::Remove(part);
    (void)host::Remove(checkpoint);
  };
  // The size is set before Set writes the record, so followers see it as soon as Copying shows.
  track.record().bytesTotal = src->size;
  track.Set(JobRecord::State::Copying);
  const CopyOutcome copied = CopyInBlocks(in, host::HostPath(part), host::HostPath(checkpoint),
                                          [&](std::int64_t done) { return track.GoOn(done); }, kRecordMs,
                                          context.paceMs, kBlockBytes, HashOf::Both);
  // Stopped means GoOn returned false because of a cancel mark. A stop and a failure both remove
  // the part file and its checkpoint.
  if (copied.end == CopyOutcome::End::Stopped) return cleanUp(), track.Cancel(what), false;
  if (copied.end == CopyOutcome::End::Failed) return cleanUp(), track.Fail(what, copied.reason), false;
  track.NoteResume(copied.resumedAt, src->size, what);
  track.record().checksum = copied.checksum;
  // An empty result from Place ends the copy with false and no Done here; the part file and
  // checkpoint are removed either way.
  const std::string placed = Place(host::HostPath(part), to, ifExists, what, track);
  cleanUp();
  if (placed.empty()) return false;
  // Under KeepBoth the file may land under another name, which the log shows after "as" and the
  // record keeps as finalPath.
  track.Done(what + (placed != to ? " as " + placed : std::string{}), src->size, placed);
  return true;
}

bool DeleteHere(JobTracker& track, const std::string& path, const std::string& what) {
  const auto st = host::Stat(path);
  if (!st) return track.Fail(what, "no such file: " + path), false;
  if (st->isDir) return track.Fail(what, "is a folder, not deleted: " + path), false;
  // Cleared so the error reported is the one Remove left, not an older one.
  errno = 0;
  if (!host::Remove(path)) return track.Fail(what, "delete failed: " + PlainError(errno)), false;
  // -1 leaves the byte count out of the log line.
  track.Done(what, -1);
  return true;
}

}  // namespace qor::transfer
