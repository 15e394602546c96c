#pragma once
// Copying a file in large blocks while checking it, and going on after an interruption.
//
// Every block of kBlockBytes is hashed with XXH3; the file's checksum is the XXH3
// of those block hashes (8 bytes each, little-endian, in order), so that a copy that went on
// from a checkpoint has the same checksum as one made in one go, and the side that receives
// the file finds the same figure by reading it once.
//
// A copy keeps a checkpoint beside its partial data: the source's size and time stamp, the
// block size and the hashes of the blocks written so far. After a crash or a stop the next
// copy of the same job reads the blocks the checkpoint names back from the partial data, keeps
// those whose hash still matches, and goes on after the last of them.
//
// Works on host paths and file descriptors; no Qt. Any thread, no shared state; a copy uses a
// second thread of its own for the hashing.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qor::transfer {

inline constexpr std::int64_t kBlockBytes = 8 << 20;

// A hash as 16 lower-case hex digits.
std::string Hex(std::uint64_t v);
// The checksum of a file whose blocks have these hashes, as 16 lower-case hex digits.
std::string ChecksumOf(const std::vector<std::uint64_t>& blockHashes);

struct Checkpoint {
  std::int64_t size = -1;          // the source's
  std::int64_t mtimeNs = 0;        // the source's modification time
  std::int64_t blockSize = kBlockBytes;
  // The copy that wrote it: a new number each time a copy starts or goes on, so that a reader
  // of the partial data knows that blocks it checked under another number may have been
  // written again since. 0: not said (an older service's).
  std::uint64_t run = 0;
  // The receiving side's record of what it checked: the data file's, 0 when not said.
  std::int64_t device = 0, inode = 0;
  std::vector<std::uint64_t> hashes;  // of the blocks written (or checked), in order
  std::string Serialize() const;
  // Empty when the text is no checkpoint (bounded: a checkpoint for a file of up to 64 TiB).
  static std::optional<Checkpoint> Parse(const std::string& text);
};

// Called after each block with the bytes done so far; returning false stops the copy there
// (a cancelled job).
using BlockProgress = std::function<bool(std::int64_t bytesDone)>;

struct CopyOutcome {
  enum class End { Done, Failed, Stopped };
  End end = End::Failed;
  std::string reason;            // Failed: plain words ("disk full", "source changed while copied" ...)
  std::string checksum;          // Done
  std::int64_t resumedAt = -1;   // bytes kept from an earlier copy; -1 when it started afresh
  std::uint64_t run = 0;         // CopyInBlocks: the number its checkpoints carry
};

// Which bytes a copy's checksum is made of. The copy itself is made inside the kernel where it
// can be (copy_file_range) while a second thread hashes:
//   Source  the source's blocks, read beside the copy: the checksum the receiving side checks
//           what landed against, end to end
//   Copy    the copy's blocks, read back once written: what this side wrote, for a comparison
//           with a checksum made elsewhere
//   Both    both, and a block that differs fails the copy ("checksum mismatch"); the checksum
//           is the source's
enum class HashOf { Source, Copy, Both };

// Copies the open source (a regular file) into partPath, creating it or going on from the
// checkpoint at checkpointPath. The checkpoint is written (atomically) once the copy has
// started or gone on, then after a block once checkpointMs have passed since the last one,
// and once at the end; the caller removes both files once the data has gone where it belongs. paceMs > 0 waits that long after each block (a test's slow copy).
// blockSize: that of a checksum made elsewhere that this copy is to be compared with.
CopyOutcome CopyInBlocks(int sourceFd, const std::string& partPath, const std::string& checkpointPath,
                         const BlockProgress& progress, int checkpointMs = 250, int paceMs = 0,
                         std::int64_t blockSize = kBlockBytes, HashOf hashOf = HashOf::Source);

// Reads an open file once and gives its checksum made with blockSize; Failed with the reason
// when it cannot be read, Stopped when progress said stop.
CopyOutcome ChecksumOfFile(int fd, std::int64_t blockSize, const BlockProgress& progress);

// The same, going on after the blocks whose hashes `found` holds (found by an earlier reading,
// taken as they are). On return `found` holds the hashes of the blocks read so far, from the
// first on without a gap; `save` is called with them on the calling thread at most every
// saveMs while reading, so that a reading interrupted by a crash can go on from there.
using SaveHashes = std::function<void(const std::vector<std::uint64_t>&)>;
CopyOutcome ChecksumOfFile(int fd, std::int64_t blockSize, const BlockProgress& progress,
                           std::vector<std::uint64_t>& found, const SaveHashes& save, int saveMs);

// Hashes the blocks of a file that its writer (whose checkpoint is given: the final size, the
// block size) is still writing in order, after those in `found` and as far as they lie wholly
// within the `written` bytes the file holds now; at most maxBlocks of them. Returns how many
// hashes it appended.
std::int64_t HashWrittenBlocks(int fd, const Checkpoint& writer, std::int64_t written,
                               std::vector<std::uint64_t>& found, std::int64_t maxBlocks);

// errno in plain words for a person following a transfer: "disk full", "permission denied" ...
std::string PlainError(int err);

}  // namespace qor::transfer
