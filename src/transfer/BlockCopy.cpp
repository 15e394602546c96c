#include "transfer/BlockCopy.h"

#include "host/Clock.h"

#include <xxhash.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace qor::transfer {
namespace {

constexpr std::size_t kMaxCheckpointBytes = 8 << 20;
constexpr std::int64_t kHashPieceBytes = 512 << 10;

std::int64_t MtimeNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

bool ParseNumber(std::string_view s, std::int64_t& out, int base = 10) {
  if (s.empty()) return false;
  const char* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, out, base);
  return ec == std::errc() && p == end;
}

// Reads exactly len bytes at off unless the file ends first; the count read, -1 on an error.
std::int64_t ReadAt(int fd, char* buf, std::int64_t len, std::int64_t off) {
  std::int64_t got = 0;
  while (got < len) {
    const ssize_t n = ::pread(fd, buf + got, static_cast<std::size_t>(len - got), off + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += n;
  }
  return got;
}

bool WriteAt(int fd, const char* buf, std::int64_t len, std::int64_t off) {
  std::int64_t put = 0;
  while (put < len) {
    const ssize_t n = ::pwrite(fd, buf + put, static_cast<std::size_t>(len - put), off + put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    put += n;
  }
  return true;
}

std::optional<std::string> ReadSmall(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  std::optional<std::string> out;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kMaxCheckpointBytes)) {
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    if (ReadAt(fd, text.data(), st.st_size, 0) == st.st_size) out = std::move(text);
  }
  ::close(fd);
  return out;
}

bool WriteSmallAtomic(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".new";
  ::unlink(tmp.c_str());
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAt(fd, text.data(), static_cast<std::int64_t>(text.size()), 0);
  if (::close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
  ::unlink(tmp.c_str());
  return false;
}

struct Buffer {
  explicit Buffer(std::int64_t n) : data(new char[static_cast<std::size_t>(n)]) {}
  std::unique_ptr<char[]> data;
};

CopyOutcome Failed(std::string reason) {
  CopyOutcome o;
  o.end = CopyOutcome::End::Failed;
  o.reason = std::move(reason);
  return o;
}

double NowMs() { return host::MonotonicSeconds() * 1000.0; }

// Hashes blocks [first, count) of an open file on up to `threads` threads (block i on thread
// i % threads, each with its own buffer), into hashes[i]. progress is asked, on the calling
// thread, after each of its blocks; once it says stop, every thread stops after its block.
// Returns false (errno kept in err) when a block could not be read whole.
struct HashRun {
  std::vector<std::uint64_t>& hashes;
  std::atomic<bool> stop{false};
  std::atomic<int> err{0};
  std::atomic<bool> shortRead{false};
};

void HashBlocks(int fd, std::int64_t size, std::int64_t blockSize, std::int64_t first, std::int64_t count, int t,
                int threads, HashRun& run, const BlockProgress* progress) {
  // A block is read in pieces that stay in the processor's cache while they are hashed: a
  // third faster than reading it whole and hashing it from memory.
  const std::int64_t piece = std::min<std::int64_t>(kHashPieceBytes, blockSize);
  Buffer buf(piece);
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
  if (!state) {
    run.err = ENOMEM;
    run.stop = true;
    return;
  }
  for (std::int64_t i = first + t; i < count && !run.stop; i += threads) {
    const std::int64_t off = i * blockSize, end = std::min(off + blockSize, size);
    XXH3_64bits_reset(state.get());
    for (std::int64_t at = off; at < end; at += piece) {
      const std::int64_t len = std::min(piece, end - at);
      const std::int64_t got = ReadAt(fd, buf.data.get(), len, at);
      if (got != len) {
        if (got < 0) run.err = errno ? errno : EIO;
        else run.shortRead = true;
        run.stop = true;
        return;
      }
      XXH3_64bits_update(state.get(), buf.data.get(), static_cast<std::size_t>(len));
    }
    run.hashes[static_cast<std::size_t>(i)] = XXH3_64bits_digest(state.get());
    if (progress && !(*progress)(end)) run.stop = true;
  }
}

int HashThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n >= 4 ? 4 : n >= 2 ? 2 : 1;
}

}  // namespace

std::string Hex(std::uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string PlainError(int err) {
  switch (err) {
    case ENOSPC: return "disk full";
    case EDQUOT: return "disk quota exceeded";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOENT: return "not found";
    case EROFS: return "the drive is read-only";
    case EISDIR: return "is a folder";
    case ELOOP: return "is a link";
    case 0: return "unknown error";
    default: return std::strerror(err);
  }
}

std::string ChecksumOf(const std::vector<std::uint64_t>& blockHashes) {
  std::string bytes;
  bytes.reserve(blockHashes.size() * 8);
  for (std::uint64_t h : blockHashes)
    for (int i = 0; i < 8; ++i) bytes += static_cast<char>((h >> (8 * i)) & 0xff);
  return Hex(XXH3_64bits(bytes.data(), bytes.size()));
}

std::string Checkpoint::Serialize() const {
  std::string s = "Size " + std::to_string(size) + "\r\nMtime " + std::to_string(mtimeNs) + "\r\nBlockSize " +
                  std::to_string(blockSize) + "\r\n";
  s.reserve(s.size() + hashes.size() * 24);
  for (std::uint64_t h : hashes) s += "Block " + Hex(h) + "\r\n";
  return s;
}

std::optional<Checkpoint> Checkpoint::Parse(const std::string& text) {
  if (text.size() > kMaxCheckpointBytes) return std::nullopt;
  Checkpoint c;
  c.blockSize = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) return std::nullopt;  // cut short: no checkpoint
    const std::string_view line(text.data() + pos, end - pos);
    pos = end + 2;
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view key = line.substr(0, blank), value = line.substr(blank + 1);
    std::int64_t n = 0;
    if (key == "Block") {
      std::uint64_t h = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), h, 16);
      if (value.size() != 16 || ec != std::errc() || p != value.data() + value.size()) return std::nullopt;
      c.hashes.push_back(h);
    } else if (!ParseNumber(value, n)) {
      return std::nullopt;
    } else if (key == "Size") c.size = n;
    else if (key == "Mtime") c.mtimeNs = n;
    else if (key == "BlockSize") c.blockSize = n;
  }
  if (c.size < 0 || c.blockSize < 4096 || c.blockSize > (std::int64_t{1} << 30)) return std::nullopt;
  const std::int64_t blocks = (c.size + c.blockSize - 1) / c.blockSize;
  if (static_cast<std::int64_t>(c.hashes.size()) > blocks) return std::nullopt;
  return c;
}

CopyOutcome CopyInBlocks(int sourceFd, const std::string& partPath, const std::string& checkpointPath,
                         const BlockProgress& progress, int checkpointMs, int paceMs, std::int64_t blockSize) {
  struct stat src{};
  if (::fstat(sourceFd, &src) != 0 || !S_ISREG(src.st_mode)) return Failed("the source is not a regular file");
  if (blockSize < 4096 || blockSize > (std::int64_t{1} << 30)) return Failed("block size out of range");
  Checkpoint cp;
  cp.blockSize = blockSize;
  cp.size = src.st_size;
  cp.mtimeNs = MtimeNs(src);
  const std::int64_t bs = cp.blockSize;
  // Each block is read, hashed and written in pieces that stay in the processor's cache: one
  // pass over the data, and the hash is of exactly the bytes written.
  const std::int64_t piece = std::min<std::int64_t>(kHashPieceBytes, bs);
  Buffer buf(piece);
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
  if (!state) return Failed("out of memory");

  // What an earlier copy of the same job left: its blocks count once read back and checked.
  std::int64_t kept = 0;
  int part = -1;
  if (auto text = ReadSmall(checkpointPath)) {
    const auto old = Checkpoint::Parse(*text);
    if (old && old->size == cp.size && old->mtimeNs == cp.mtimeNs && old->blockSize == bs && !old->hashes.empty()) {
      part = ::open(partPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
      struct stat pst{};
      // Only our own partial copy is written on: not a folder or a FIFO, nor a second name of
      // another file that someone linked there.
      if (part >= 0 && (::fstat(part, &pst) != 0 || !S_ISREG(pst.st_mode) || pst.st_nlink != 1)) {
        ::close(part);
        part = -1;
      }
      if (part >= 0) {
        for (std::uint64_t want : old->hashes) {
          const std::int64_t off = kept * bs, end = std::min(off + bs, cp.size);
          bool whole = true;
          XXH3_64bits_reset(state.get());
          for (std::int64_t at = off; at < end && whole; at += piece) {
            const std::int64_t len = std::min(piece, end - at);
            whole = ReadAt(part, buf.data.get(), len, at) == len;
            if (whole) XXH3_64bits_update(state.get(), buf.data.get(), static_cast<std::size_t>(len));
          }
          if (!whole || XXH3_64bits_digest(state.get()) != want) break;
          cp.hashes.push_back(want);
          ++kept;
        }
      }
    }
  }
  CopyOutcome out;
  if (part < 0 || kept == 0) {
    if (part >= 0) ::close(part);
    cp.hashes.clear();
    kept = 0;
    ::unlink(partPath.c_str());
    part = ::open(partPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, src.st_mode & 0777);
    if (part < 0) return Failed("cannot make the copy " + partPath + ": " + PlainError(errno));
  } else {
    out.resumedAt = std::min(kept * bs, cp.size);
  }
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{part};
  if (::ftruncate(part, std::min(kept * bs, cp.size)) != 0) return Failed("cannot shorten the copy: " + PlainError(errno));
  ::posix_fadvise(sourceFd, 0, 0, POSIX_FADV_SEQUENTIAL);

  double lastCheckpoint = NowMs();
  std::int64_t off = kept * bs;
  if (!progress(std::min(off, cp.size))) return CopyOutcome{CopyOutcome::End::Stopped, {}, {}, out.resumedAt};
  auto checkpoint = [&] {
    lastCheckpoint = NowMs();
    // A checkpoint that cannot be written costs only the resume, not the copy.
    (void)WriteSmallAtomic(checkpointPath, cp.Serialize());
  };
  while (off < cp.size) {
    const std::int64_t end = std::min(off + bs, cp.size);
    XXH3_64bits_reset(state.get());
    for (std::int64_t at = off; at < end; at += piece) {
      const std::int64_t len = std::min(piece, end - at);
      const std::int64_t got = ReadAt(sourceFd, buf.data.get(), len, at);
      if (got < 0) return Failed("cannot read the source: " + PlainError(errno));
      if (got != len) return Failed("the source changed while it was copied");
      XXH3_64bits_update(state.get(), buf.data.get(), static_cast<std::size_t>(len));
      if (!WriteAt(part, buf.data.get(), len, at)) return Failed("cannot write the copy: " + PlainError(errno));
    }
    cp.hashes.push_back(XXH3_64bits_digest(state.get()));
    off = end;
    if (NowMs() - lastCheckpoint >= checkpointMs) checkpoint();
    if (!progress(off)) {
      checkpoint();
      return CopyOutcome{CopyOutcome::End::Stopped, {}, {}, out.resumedAt};
    }
    if (paceMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
  }
  struct stat after{};
  if (::fstat(sourceFd, &after) != 0 || after.st_size != src.st_size || MtimeNs(after) != cp.mtimeNs)
    return Failed("the source changed while it was copied");
  if (::close(part) != 0) {
    closer.fd = -1;
    return Failed("cannot write the copy: " + PlainError(errno));
  }
  closer.fd = -1;
  checkpoint();
  out.end = CopyOutcome::End::Done;
  out.checksum = ChecksumOf(cp.hashes);
  return out;
}

CopyOutcome ChecksumOfFile(int fd, std::int64_t blockSize, const BlockProgress& progress) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Failed("is not a regular file");
  if (blockSize < 4096 || blockSize > (std::int64_t{1} << 30)) return Failed("block size out of range");
  const std::int64_t size = st.st_size, blocks = (size + blockSize - 1) / blockSize;
  std::vector<std::uint64_t> hashes(static_cast<std::size_t>(blocks));
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // Blocks hash independently: the work is shared out over the cores.
  HashRun run{hashes};
  const int threads = static_cast<int>(std::min<std::int64_t>(HashThreads(), std::max<std::int64_t>(blocks, 1)));
  std::vector<std::thread> others;
  for (int t = 1; t < threads; ++t)
    others.emplace_back([&, t] { HashBlocks(fd, size, blockSize, 0, blocks, t, threads, run, nullptr); });
  HashBlocks(fd, size, blockSize, 0, blocks, 0, threads, run, &progress);
  for (auto& t : others) t.join();
  if (run.err) return Failed("cannot be read: " + PlainError(run.err));
  if (run.shortRead) return Failed("was cut short while it was read");
  if (run.stop) return CopyOutcome{CopyOutcome::End::Stopped, {}, {}, -1};
  struct stat after{};
  if (::fstat(fd, &after) != 0 || after.st_size != size) return Failed("changed while it was read");
  CopyOutcome o;
  o.end = CopyOutcome::End::Done;
  o.checksum = ChecksumOf(hashes);
  return o;
}

}  // namespace qor::transfer
