// Copying in checked blocks: a copy that goes on from its checkpoint ends with the same bytes
// and checksum as one made in one go, keeps only the blocks that still read back right, and
// the receiving side's one reading finds the same checksum.
#include "support/TempPrefix.h"
#include "transfer/BlockCopy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace qor;
using transfer::CopyOutcome;

namespace {

struct Files {
  test::TempPrefix p{"blocks"};
  std::string dir = p.MakeHostDir("blocks");
  std::string src = dir + "/src.bin", part = dir + "/.j.part", ckpt = dir + "/.j.ckpt";

  explicit Files(std::int64_t size) {
    std::string bytes(static_cast<size_t>(size) + 8, '\0');
    std::mt19937_64 rng(42);
    for (size_t i = 0; i < static_cast<size_t>(size); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(bytes.data() + i, &v, 8);
    }
    bytes.resize(static_cast<size_t>(size));
    std::ofstream(src, std::ios::binary) << bytes;
  }
  CopyOutcome Copy(const transfer::BlockProgress& progress = [](std::int64_t) { return true; },
                   transfer::HashOf hashOf = transfer::HashOf::Source, const std::string& from = {}) {
    const int fd = ::open((from.empty() ? src : from).c_str(), O_RDONLY);
    const CopyOutcome o = transfer::CopyInBlocks(fd, part, ckpt, progress, 0, 0, transfer::kBlockBytes, hashOf);
    ::close(fd);
    return o;
  }
  std::string Checksum(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    const CopyOutcome o = transfer::ChecksumOfFile(fd, transfer::kBlockBytes, [](std::int64_t) { return true; });
    ::close(fd);
    return o.end == CopyOutcome::End::Done ? o.checksum : "(" + o.reason + ")";
  }
  std::string Read(const std::string& path) {
    // In one go, not a character at a time: the checked builds would spend minutes on it.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
};

}  // namespace

TEST(BlockCopy, AStoppedCopyGoesOnFromItsCheckedBlocksToTheSameResult) {
  const std::int64_t size = 5 * transfer::kBlockBytes + 12345;
  Files whole(size);
  const CopyOutcome once = whole.Copy();
  ASSERT_EQ(once.end, CopyOutcome::End::Done) << once.reason;
  EXPECT_EQ(once.resumedAt, -1);
  EXPECT_EQ(whole.Read(whole.part), whole.Read(whole.src));
  EXPECT_EQ(whole.Checksum(whole.part), once.checksum) << "the receiving side finds what the sending side made";

  Files f(size);
  // Stopped after three blocks, as a cancelled or killed copy would be.
  const CopyOutcome stopped = f.Copy([](std::int64_t done) { return done < 3 * transfer::kBlockBytes; });
  EXPECT_EQ(stopped.end, CopyOutcome::End::Stopped);
  // Block 2 was damaged meanwhile: it is copied again, blocks 0 and 1 are kept.
  {
    std::fstream part(f.part, std::ios::binary | std::ios::in | std::ios::out);
    part.seekp(2 * transfer::kBlockBytes + 7);
    part.put('\x55');
  }
  const CopyOutcome resumed = f.Copy();
  ASSERT_EQ(resumed.end, CopyOutcome::End::Done) << resumed.reason;
  EXPECT_EQ(resumed.resumedAt, 2 * transfer::kBlockBytes);
  EXPECT_EQ(resumed.checksum, once.checksum);
  EXPECT_EQ(f.Read(f.part), f.Read(f.src));

  // A checkpoint of another source (it changed meanwhile) counts for nothing.
  fs::last_write_time(f.src, fs::last_write_time(f.src) + std::chrono::seconds(5));
  const CopyOutcome afresh = f.Copy();
  EXPECT_EQ(afresh.resumedAt, -1);
  EXPECT_EQ(afresh.checksum, once.checksum);
}

// Whichever side is hashed, and whether the kernel copies (same file system) or the bytes pass
// through the program (from another one), the copy is the source and the checksum the same.
TEST(BlockCopy, EveryWayOfHashingAndCopyingGivesTheSameCopyAndChecksum) {
  const std::int64_t size = 3 * transfer::kBlockBytes + 4097;
  Files f(size);
  const std::string expected = f.Checksum(f.src);
  std::string elsewhere;  // a copy of the source on another file system, when there is one
  if (char shm[] = "/dev/shm/kelo-blocks-XXXXXX"; fs::is_directory("/dev/shm") && ::mkdtemp(shm)) {
    elsewhere = std::string(shm) + "/src.bin";
    fs::copy_file(f.src, elsewhere);
  }
  using transfer::HashOf;
  for (const std::string& from : {f.src, elsewhere}) {
    if (from.empty()) continue;
    for (const HashOf h : {HashOf::Source, HashOf::Copy, HashOf::Both}) {
      fs::remove(f.part);
      fs::remove(f.ckpt);
      const CopyOutcome o = f.Copy([](std::int64_t) { return true; }, h, from);
      ASSERT_EQ(o.end, CopyOutcome::End::Done) << from << " " << static_cast<int>(h) << ": " << o.reason;
      EXPECT_EQ(o.checksum, expected) << from << " " << static_cast<int>(h);
      EXPECT_EQ(f.Read(f.part), f.Read(f.src)) << from << " " << static_cast<int>(h);
    }
  }
  if (!elsewhere.empty()) fs::remove_all(fs::path(elsewhere).parent_path());
}

TEST(BlockCopy, APartialCopyLinkedToAnotherFileIsNotWrittenOn) {
  const std::int64_t size = 2 * transfer::kBlockBytes;
  Files f(size);
  ASSERT_EQ(f.Copy([](std::int64_t done) { return done < transfer::kBlockBytes; }).end, CopyOutcome::End::Stopped);
  // Someone gave the partial copy a second name: resuming would write into that file.
  const std::string other = f.dir + "/other.bin";
  ASSERT_EQ(::link(f.part.c_str(), other.c_str()), 0);
  const std::string before = f.Read(other);
  const CopyOutcome o = f.Copy();
  ASSERT_EQ(o.end, CopyOutcome::End::Done) << o.reason;
  EXPECT_EQ(o.resumedAt, -1);
  EXPECT_EQ(f.Read(other), before);
  EXPECT_EQ(f.Read(f.part), f.Read(f.src));
}

TEST(BlockCopy, ADifferentByteGivesADifferentChecksumAndEmptyFilesAgree) {
  Files f(transfer::kBlockBytes + 1);
  const CopyOutcome o = f.Copy();
  ASSERT_EQ(o.end, CopyOutcome::End::Done);
  {
    std::fstream part(f.part, std::ios::binary | std::ios::in | std::ios::out);
    part.seekp(transfer::kBlockBytes);  // the last, one-byte block
    part.put(static_cast<char>(f.Read(f.src).back() ^ 1));
  }
  EXPECT_NE(f.Checksum(f.part), o.checksum);

  Files empty(0);
  const CopyOutcome e = empty.Copy();
  ASSERT_EQ(e.end, CopyOutcome::End::Done);
  EXPECT_EQ(empty.Checksum(empty.part), e.checksum);
}

// The receiving side's check: one interrupted goes on from the blocks it kept and ends with
// the checksum of a reading in one go; blocks of a file still being written are hashed once
// they are written whole.
TEST(BlockCopy, ChecksGoOnFromWhatTheyKeptAndHashOnlyWholeBlocks) {
  const std::int64_t size = 6 * transfer::kBlockBytes + 99;
  Files f(size);
  const CopyOutcome once = f.Copy();
  ASSERT_EQ(once.end, CopyOutcome::End::Done) << once.reason;
  const int fd = ::open(f.part.c_str(), O_RDONLY);
  std::vector<std::uint64_t> found, saved;
  const auto save = [&](const std::vector<std::uint64_t>& h) { saved = h; };
  const CopyOutcome stopped = transfer::ChecksumOfFile(
      fd, transfer::kBlockBytes, [](std::int64_t done) { return done < 3 * transfer::kBlockBytes; }, found, save, 0);
  EXPECT_EQ(stopped.end, CopyOutcome::End::Stopped);
  EXPECT_FALSE(saved.empty());
  EXPECT_LT(saved.size(), 7u);
  EXPECT_GE(found.size(), saved.size());
  found = saved;
  const CopyOutcome resumed = transfer::ChecksumOfFile(
      fd, transfer::kBlockBytes, [](std::int64_t) { return true; }, found, save, 0);
  ASSERT_EQ(resumed.end, CopyOutcome::End::Done) << resumed.reason;
  EXPECT_EQ(resumed.checksum, once.checksum);
  EXPECT_EQ(found.size(), 7u);
  ::close(fd);

  // A file still being written: only blocks wholly within what it holds so far are hashed,
  // the last, short one once the file is whole.
  const auto writer = transfer::Checkpoint::Parse(f.Read(f.ckpt));
  ASSERT_TRUE(writer);
  const int part2 = ::open(f.part.c_str(), O_RDONLY);
  std::vector<std::uint64_t> hashed;
  const std::int64_t bs = transfer::kBlockBytes;
  EXPECT_EQ(transfer::HashWrittenBlocks(part2, *writer, 2 * bs + 100, hashed, 16), 2);
  EXPECT_EQ(transfer::HashWrittenBlocks(part2, *writer, 2 * bs + 200, hashed, 16), 0);
  EXPECT_EQ(transfer::HashWrittenBlocks(part2, *writer, 6 * bs, hashed, 3), 3) << "at most as many as asked";
  EXPECT_EQ(transfer::HashWrittenBlocks(part2, *writer, 6 * bs + 98, hashed, 16), 1) << "not the short last block";
  EXPECT_EQ(transfer::HashWrittenBlocks(part2, *writer, size, hashed, 16), 1);
  EXPECT_EQ(hashed, writer->hashes);
  ::close(part2);
}

TEST(BlockCopy, CheckpointsThatAreNoneAreRefused) {
  transfer::Checkpoint c;
  c.size = 3 * transfer::kBlockBytes;
  c.hashes = {1, 0xffffffffffffffffULL};
  c.run = 0xfedcba9876543210ULL;
  c.device = 2049;
  c.inode = 123456;
  const auto back = transfer::Checkpoint::Parse(c.Serialize());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->hashes, c.hashes);
  EXPECT_EQ(back->run, c.run);
  EXPECT_EQ(back->device, c.device);
  EXPECT_EQ(back->inode, c.inode);
  const std::string good = c.Serialize();
  for (const std::string& bad : {good.substr(0, good.size() - 1), good + "Block 12\r\n", good + "Size x\r\n",
                                 good + "Block 0000000000000001\r\nBlock 0000000000000002\r\n",
                                 std::string("Size 10\r\nMtime 1\r\nBlockSize 1\r\n"), good + "Run 12\r\n"})
    EXPECT_FALSE(transfer::Checkpoint::Parse(bad)) << bad;
}
