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
#include <condition_variable>
#include <mutex>
#include <random>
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
  std::unique_ptr<std::atomic<bool>[]> done;  // [i]: hashes[i] is written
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
    run.done[static_cast<std::size_t>(i)].store(true, std::memory_order_release);
    if (progress && !(*progress)(end)) run.stop = true;
  }
}

int HashThreads() {
  const unsigned n = std::thread::hardware_concurrency();
  return n >= 4 ? 4 : n >= 2 ? 2 : 1;
}

std::uint64_t NewRun() {
  std::random_device rd;
  std::uint64_t v = 0;
  while (v == 0) v = (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ static_cast<std::uint64_t>(NowMs() * 1000);
  return v;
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
  if (run) s += "Run " + Hex(run) + "\r\n";
  if (device) s += "Device " + std::to_string(device) + "\r\n";
  if (inode) s += "Inode " + std::to_string(inode) + "\r\n";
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
    if (key == "Block" || key == "Run") {
      std::uint64_t h = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), h, 16);
      if (value.size() != 16 || ec != std::errc() || p != value.data() + value.size()) return std::nullopt;
      if (key == "Run") c.run = h;
      else c.hashes.push_back(h);
    } else if (!ParseNumber(value, n)) {
      return std::nullopt;
    } else if (key == "Size") c.size = n;
    else if (key == "Mtime") c.mtimeNs = n;
    else if (key == "BlockSize") c.blockSize = n;
    else if (key == "Device") c.device = n;
    else if (key == "Inode") c.inode = n;
  }
  if (c.size < 0 || c.blockSize < 4096 || c.blockSize > (std::int64_t{1} << 30)) return std::nullopt;
  const std::int64_t blocks = (c.size + c.blockSize - 1) / c.blockSize;
  if (static_cast<std::int64_t>(c.hashes.size()) > blocks) return std::nullopt;
  return c;
}

namespace {

// Copies [off, off + len) of in to the same place in out: inside the kernel where the file
// systems allow it (no pass of the bytes through this program), else through buf. kernel is
// cleared for good once the kernel refuses. False with errno set on an error; a source that
// ends early counts as one (ENODATA).
bool CopyRange(int in, int out, std::int64_t off, std::int64_t len, bool& kernel, char* buf, std::int64_t piece) {
#ifdef __linux__
  while (kernel && len > 0) {
    loff_t inOff = off, outOff = off;
    const ssize_t n = ::copy_file_range(in, &inOff, out, &outOff, static_cast<std::size_t>(len), 0);
    if (n > 0) {
      off += n;
      len -= n;
      continue;
    }
    if (n == 0) return errno = ENODATA, false;
    if (errno == EINTR) continue;
    // Not between these files (another file system, one without it, an old kernel): the
    // bytes go through the program from here on.
    if (errno != EXDEV && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL && errno != EBADF &&
        errno != ETXTBSY && errno != EPERM)
      return false;
    kernel = false;
  }
#else
  kernel = false;
#endif
  while (len > 0) {
    const std::int64_t n = std::min(piece, len);
    const std::int64_t got = ReadAt(in, buf, n, off);
    if (got < 0) return false;
    if (got != n) return errno = ENODATA, false;
    if (!WriteAt(out, buf, n, off)) return false;
    off += n;
    len -= n;
  }
  return true;
}

// Hashes one block of an open file in cache-sized pieces; false with errno set (ENODATA when
// the file ends first).
bool HashRange(int fd, std::int64_t off, std::int64_t end, char* buf, std::int64_t piece, XXH3_state_t* state,
               std::uint64_t& out) {
  XXH3_64bits_reset(state);
  for (std::int64_t at = off; at < end; at += piece) {
    const std::int64_t len = std::min(piece, end - at);
    const std::int64_t got = ReadAt(fd, buf, len, at);
    if (got < 0) return false;
    if (got != len) return errno = ENODATA, false;
    XXH3_64bits_update(state, buf, static_cast<std::size_t>(len));
  }
  out = XXH3_64bits_digest(state);
  return true;
}

// The two halves of a copy that run side by side: the calling thread copies block after
// block, a second thread hashes them (the source's, the copy's once written, or both) and
// hands each hash back in order. On two cores a checked copy then takes about as long as the
// slower half instead of the sum of both.
class BlockHasher {
 public:
  BlockHasher(int source, int copy, HashOf what, std::int64_t size, std::int64_t blockSize, std::int64_t first)
      : source_(source), copy_(copy), what_(what), size_(size), bs_(blockSize), copied_(first), hashed_(first),
        hashes_(static_cast<std::size_t>((size + blockSize - 1) / blockSize)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~BlockHasher() {
    {
      std::lock_guard<std::mutex> lock(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  BlockHasher(const BlockHasher&) = delete;
  BlockHasher& operator=(const BlockHasher&) = delete;

  // Block i and every one before it are in the copy.
  void Copied(std::int64_t i) {
    {
      std::lock_guard<std::mutex> lock(m_);
      copied_ = i + 1;
    }
    cv_.notify_all();
  }
  // How many blocks are hashed (waiting until at least `atLeast` are, or the hashing failed).
  std::int64_t Hashed(std::int64_t atLeast = 0) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return hashed_ >= atLeast || !failure_.empty(); });
    return hashed_;
  }
  std::uint64_t Hash(std::int64_t i) const { return hashes_[static_cast<std::size_t>(i)]; }
  // Why hashing stopped short; empty while it goes on or once it ended well.
  std::string Failure() {
    std::lock_guard<std::mutex> lock(m_);
    return failure_;
  }

 private:
  void Run() {
    const std::int64_t piece = std::min<std::int64_t>(kHashPieceBytes, bs_);
    Buffer buf(piece);
    std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
    if (!state) return Fail("out of memory");
    const auto blocks = static_cast<std::int64_t>(hashes_.size());
    for (std::int64_t i = hashed_; i < blocks; ++i) {
      const std::int64_t off = i * bs_, end = std::min(off + bs_, size_);
      std::uint64_t src = 0, copy = 0;
      if (what_ != HashOf::Copy && !HashRange(source_, off, end, buf.data.get(), piece, state.get(), src))
        return Fail(errno == ENODATA ? "the source changed while it was copied"
                                     : "cannot read the source: " + PlainError(errno));
      if (what_ != HashOf::Source) {
        {
          std::unique_lock<std::mutex> lock(m_);
          cv_.wait(lock, [&] { return copied_ > i || stop_; });
          if (stop_) return;
        }
        if (!HashRange(copy_, off, end, buf.data.get(), piece, state.get(), copy))
          return Fail(errno == ENODATA ? "the copy was cut short" : "cannot read the copy back: " + PlainError(errno));
        if (what_ == HashOf::Both && copy != src) return Fail("checksum mismatch: the copy differs from what was read");
      }
      hashes_[static_cast<std::size_t>(i)] = what_ == HashOf::Copy ? copy : src;
      {
        std::lock_guard<std::mutex> lock(m_);
        hashed_ = i + 1;
        if (stop_) return;
      }
      cv_.notify_all();
    }
  }
  void Fail(std::string why) {
    {
      std::lock_guard<std::mutex> lock(m_);
      failure_ = std::move(why);
    }
    cv_.notify_all();
  }

  const int source_, copy_;
  const HashOf what_;
  const std::int64_t size_, bs_;
  std::mutex m_;
  std::condition_variable cv_;
  std::int64_t copied_, hashed_;  // guarded by m_
  bool stop_ = false;             // guarded by m_
  std::string failure_;           // guarded by m_
  std::vector<std::uint64_t> hashes_;  // [i] written by the thread before hashed_ passes i
  std::thread thread_;
};

}  // namespace

CopyOutcome CopyInBlocks(int sourceFd, const std::string& partPath, const std::string& checkpointPath,
                         const BlockProgress& progress, int checkpointMs, int paceMs, std::int64_t blockSize,
                         HashOf hashOf) {
  struct stat src{};
  if (::fstat(sourceFd, &src) != 0 || !S_ISREG(src.st_mode)) return Failed("the source is not a regular file");
  if (blockSize < 4096 || blockSize > (std::int64_t{1} << 30)) return Failed("block size out of range");
  Checkpoint cp;
  cp.blockSize = blockSize;
  cp.size = src.st_size;
  cp.mtimeNs = MtimeNs(src);
  const std::int64_t bs = cp.blockSize;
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
      // Never waiting on a FIFO that someone put in its place.
      part = ::open(partPath.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat pst{};
      // Only our own partial copy is written on: not a folder or a FIFO, nor a second name of
      // another file that someone linked there.
      if (part >= 0 && (::fstat(part, &pst) != 0 || !S_ISREG(pst.st_mode) || pst.st_nlink != 1)) {
        ::close(part);
        part = -1;
      }
      if (part >= 0) (void)::fcntl(part, F_SETFL, ::fcntl(part, F_GETFL) & ~O_NONBLOCK);
      if (part >= 0) {
        for (std::uint64_t want : old->hashes) {
          const std::int64_t off = kept * bs, end = std::min(off + bs, cp.size);
          std::uint64_t h = 0;
          if (!HashRange(part, off, end, buf.data.get(), piece, state.get(), h) || h != want) break;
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
    // Read as well as written: the copy's blocks may be hashed back.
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
  // Only a copy that goes on is cut back to its checked blocks: shortening a new, empty one to
  // nothing would make ext4 write the whole file out when it is closed (its guard for files
  // rewritten through truncation), which costs more than the copy.
  if (kept > 0 && ::ftruncate(part, std::min(kept * bs, cp.size)) != 0)
    return Failed("cannot shorten the copy: " + PlainError(errno));
  ::posix_fadvise(sourceFd, 0, 0, POSIX_FADV_SEQUENTIAL);

  cp.run = out.run = NewRun();
  double lastCheckpoint = 0;
  auto checkpoint = [&] {
    // A checkpoint that cannot be written costs only the resume, not the copy.
    (void)WriteSmallAtomic(checkpointPath, cp.Serialize());
    lastCheckpoint = NowMs();
  };
  // At once, naming this copy: a reader that hashed blocks of the partial data under another
  // copy's number knows from here on that they may be written again.
  checkpoint();
  if (!progress(std::min(kept * bs, cp.size))) return CopyOutcome{CopyOutcome::End::Stopped, {}, {}, out.resumedAt};
  const std::int64_t blocks = (cp.size + bs - 1) / bs;
  BlockHasher hasher(sourceFd, part, hashOf, cp.size, bs, kept);
  // Takes the blocks before `copied` that the hasher has finished (waiting for the first
  // `atLeast`): each counts for the checkpoint and the progress from then on. False once
  // progress said stop.
  std::int64_t taken = kept;
  auto take = [&](std::int64_t copied, std::int64_t atLeast) {
    const std::int64_t ready = std::min(copied, hasher.Hashed(atLeast));
    for (; taken < ready; ++taken) {
      cp.hashes.push_back(hasher.Hash(taken));
      if (NowMs() - lastCheckpoint >= checkpointMs) checkpoint();
      if (!progress(std::min((taken + 1) * bs, cp.size))) {
        ++taken;
        checkpoint();
        return false;
      }
    }
    return true;
  };
  auto stopped = [&] { return CopyOutcome{CopyOutcome::End::Stopped, {}, {}, out.resumedAt}; };
  bool kernel = true;
  for (std::int64_t i = kept; i < blocks; ++i) {
    const std::int64_t off = i * bs, len = std::min(bs, cp.size - off);
    if (!CopyRange(sourceFd, part, off, len, kernel, buf.data.get(), piece)) {
      const int e = errno;
      if (e == ENODATA) return Failed("the source changed while it was copied");
      // Which side failed: a source that still reads is fine, the copy is not.
      const bool sourceReads = ::pread(sourceFd, buf.data.get(), 1, off) >= 0;
      return Failed((sourceReads ? "cannot write the copy: " : "cannot read the source: ") + PlainError(e));
    }
    hasher.Copied(i);
    if (const std::string why = hasher.Failure(); !why.empty()) return Failed(why);
    if (!take(i + 1, 0)) return stopped();
    if (paceMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(paceMs));
  }
  if (!take(blocks, blocks)) return stopped();
  if (const std::string why = hasher.Failure(); !why.empty()) return Failed(why);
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
  std::vector<std::uint64_t> found;
  return ChecksumOfFile(fd, blockSize, progress, found, nullptr, 0);
}

CopyOutcome ChecksumOfFile(int fd, std::int64_t blockSize, const BlockProgress& progress,
                           std::vector<std::uint64_t>& found, const SaveHashes& save, int saveMs) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return Failed("is not a regular file");
  if (blockSize < 4096 || blockSize > (std::int64_t{1} << 30)) return Failed("block size out of range");
  const std::int64_t size = st.st_size, blocks = (size + blockSize - 1) / blockSize;
  if (static_cast<std::int64_t>(found.size()) > blocks) found.clear();
  const auto first = static_cast<std::int64_t>(found.size());
  std::vector<std::uint64_t> hashes(static_cast<std::size_t>(blocks));
  std::copy(found.begin(), found.end(), hashes.begin());
  ::posix_fadvise(fd, first * blockSize, 0, POSIX_FADV_SEQUENTIAL);
  // Blocks hash independently: the work is shared out over the cores.
  HashRun run{hashes, std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(blocks))};
  // The blocks read so far without a gap, from the first on.
  auto doneSoFar = [&] {
    std::int64_t n = first;
    while (n < blocks && run.done[static_cast<std::size_t>(n)].load(std::memory_order_acquire)) ++n;
    return std::vector<std::uint64_t>(hashes.begin(), hashes.begin() + n);
  };
  double lastSave = NowMs();
  const BlockProgress onFirstThread = [&](std::int64_t bytesDone) {
    if (save && NowMs() - lastSave >= saveMs) {
      save(doneSoFar());
      lastSave = NowMs();
    }
    return progress(bytesDone);
  };
  const int threads =
      static_cast<int>(std::min<std::int64_t>(HashThreads(), std::max<std::int64_t>(blocks - first, 1)));
  std::vector<std::thread> others;
  for (int t = 1; t < threads; ++t)
    others.emplace_back([&, t] { HashBlocks(fd, size, blockSize, first, blocks, t, threads, run, nullptr); });
  HashBlocks(fd, size, blockSize, first, blocks, 0, threads, run, &onFirstThread);
  for (auto& t : others) t.join();
  found = doneSoFar();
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

std::int64_t HashWrittenBlocks(int fd, const Checkpoint& writer, std::int64_t written,
                               std::vector<std::uint64_t>& found, std::int64_t maxBlocks) {
  const std::int64_t bs = writer.blockSize;
  if (bs < 4096 || bs > (std::int64_t{1} << 30) || written > writer.size) return 0;
  const std::int64_t piece = std::min<std::int64_t>(kHashPieceBytes, bs);
  Buffer buf(piece);
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
  if (!state) return 0;
  std::int64_t added = 0;
  for (auto i = static_cast<std::int64_t>(found.size()); added < maxBlocks; ++i, ++added) {
    const std::int64_t off = i * bs, end = std::min(off + bs, writer.size);
    std::uint64_t h = 0;
    if (off >= end || end > written || !HashRange(fd, off, end, buf.data.get(), piece, state.get(), h)) break;
    found.push_back(h);
  }
  return added;
}

}  // namespace qor::transfer
