#include "transfer/ArrivalCheck.h"

#include "host/Clock.h"
#include "host/PeerFile.h"
#include "transfer/JobRecord.h"
#include "transfer/SpoolNames.h"

#include <charconv>
#include <iterator>
#include <optional>
#include <set>

namespace qor::transfer {
namespace {

// A look hashes at most this many blocks of data on its way, so that other jobs do not wait.
constexpr std::int64_t kArrivingBlocksPerPoll = 16;

}  // namespace

std::uint64_t RunOf(const std::string& hex) {
  std::uint64_t v = 0;
  if (hex.size() == 16) std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
  return v;
}

void ArrivalCheck::Look(const std::string& spoolDir, const std::vector<host::DirEntry>& list) {
  // Job names with data on its way (a hidden partial copy), with a record of a check, and with
  // data or a job already there.
  std::set<std::string> parts, checked, landed;
  for (const auto& e : list) {
    if (e.isDir) continue;
    const SpoolName n = ParseSpoolName(e.name);
    if (n.kind == SpoolFile::Part) parts.insert(n.stem);
    else if (n.kind == SpoolFile::Checked) checked.insert(n.stem);
    else if (n.kind == SpoolFile::Data || n.kind == SpoolFile::Job) landed.insert(n.stem);
  }
  // A copy that stopped and went (cancelled, failed, ended after a restart) leaves nothing to
  // keep.
  for (auto it = arriving_.begin(); it != arriving_.end();)
    it = parts.count(it->first) || landed.count(it->first) ? std::next(it) : arriving_.erase(it);
  for (const auto& stem : checked)
    if (!parts.count(stem) && !landed.count(stem) && IsJobId(stem))
      (void)host::Remove(InFolder(spoolDir, CheckedFileName(stem)));
  for (const auto& stem : parts)
    if (IsJobId(stem) && !landed.count(stem)) LookAtPart(spoolDir, stem);
}

void ArrivalCheck::LookAtPart(const std::string& spoolDir, const std::string& stem) {
  const std::string& root = context_.share.Root();
  // Both written by the sending service: read as anything another computer writes.
  const auto writer = ReadCheckpoint(InFolder(spoolDir, CheckpointFileName(stem)), root);
  // An older service's checkpoint names no copy: blocks may be written again unseen.
  if (!writer || writer->run == 0) return;
  host::PeerFile part = host::PeerFile::Open(InFolder(spoolDir, PartFileName(stem)), root);
  struct stat st{};
  if (!part.ok() || ::fstat(part.fd(), &st) != 0) return;
  const bool known = arriving_.count(stem) > 0;
  Arriving& a = arriving_[stem];
  if (!known)
    if (auto before = ReadCheckpoint(InFolder(spoolDir, CheckedFileName(stem)), root)) a.checked = *before;
  Checkpoint& c = a.checked;
  if (c.run != writer->run || c.blockSize != writer->blockSize || c.size != writer->size ||
      c.device != static_cast<std::int64_t>(st.st_dev) || c.inode != static_cast<std::int64_t>(st.st_ino)) {
    // Another copy (the sender went on after a restart, and may write blocks again that were
    // hashed here): everything is hashed afresh.
    a = Arriving{};
    c.size = writer->size;
    c.blockSize = writer->blockSize;
    c.run = writer->run;
    c.device = static_cast<std::int64_t>(st.st_dev);
    c.inode = static_cast<std::int64_t>(st.st_ino);
  }
  // The sender writes each block once, in order: what lies below the data's size now is
  // written whole. Whether it is right is decided when the job comes, by the checksum of all.
  const std::int64_t added = HashWrittenBlocks(part.fd(), c, st.st_size, c.hashes, kArrivingBlocksPerPoll);
  if (added > 0 && host::MonotonicSeconds() * 1000 - a.savedMs >= kRecordMs) {
    Save(spoolDir, stem, c);
    a.savedMs = host::MonotonicSeconds() * 1000;
  }
}

std::vector<std::uint64_t> ArrivalCheck::CheckedBefore(const std::string& spoolDir, const std::string& stem,
                                                       const struct stat& data, const SpoolJob& job,
                                                       bool& fromFile) const {
  fromFile = false;
  std::optional<Checkpoint> c;
  if (auto it = arriving_.find(stem); it != arriving_.end()) c = it->second.checked;
  else if ((c = ReadCheckpoint(InFolder(spoolDir, CheckedFileName(stem)), context_.share.Root()))) fromFile = true;
  // Of this very data, as this copy of it wrote it.
  if (!c || c->run != RunOf(job.run) || c->blockSize != job.blockSize || c->size != data.st_size ||
      c->device != static_cast<std::int64_t>(data.st_dev) || c->inode != static_cast<std::int64_t>(data.st_ino))
    return {};
  return c->hashes;
}

void ArrivalCheck::Save(const std::string& spoolDir, const std::string& stem, const Checkpoint& checked) const {
  // Costs only the going on after a restart when it cannot be written.
  (void)host::WriteAtomic(InFolder(spoolDir, CheckedFileName(stem)), checked.Serialize(), true);
}

void ArrivalCheck::Forget(const std::string& spoolDir, const std::string& stem) {
  arriving_.erase(stem);
  (void)host::Remove(InFolder(spoolDir, CheckedFileName(stem)));
}

}  // namespace qor::transfer
