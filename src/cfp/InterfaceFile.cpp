#include "cfp/Cfp.h"
#include "cfp/CfpState.h"
#include "cfp/RewriteHook.h"
#include "cfp/SwapName.h"

#include "host/Clock.h"
#include "host/File.h"
#include "host/FileOps.h"
#include "host/Prefix.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::cfp {
namespace {

using host::File;

// Top entries are short; the reader's buffer grows for longer lines.
constexpr std::size_t kScanBuffer = 4096;

bool IsHeader(const std::string& line) { return line.compare(0, 3, "---") == 0; }

std::string ErrnoText(int e) { return e ? std::strerror(e) : "unknown error"; }

std::string Number(int n) { return " " + std::to_string(n); }

// Opens the queue file and takes an advisory lock on it: writers and the owner's rewrite of
// the queue exclude one another, so no entry is written into a queue that is being replaced.
// The rewrite renames a new file over the queue; a lock won on the file it replaced guards
// nothing, so the lock is taken again on whatever file is at the path then.
std::optional<File> OpenLocked(const std::string& hostPath, File::Mode mode, int lockType) {
  for (int round = 0; round < 1000; ++round) {
    auto f = File::OpenHost(hostPath, mode);
    if (!f) return std::nullopt;
    int rc;
    while ((rc = ::flock(f->fd(), lockType)) != 0 && errno == EINTR) {
    }
    if (rc != 0) return f;  // a file system without locks: go on unlocked, as the family always has
    struct stat held{}, now{};
    if (::fstat(f->fd(), &held) == 0 && ::stat(hostPath.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
        held.st_ino == now.st_ino)
      return f;
  }
  return std::nullopt;
}

// Writes what a line-by-line copy of `from` starting at `offset` would write: every line
// followed by CR LF. Lines end at CR LF or a lone CR, so a lone CR becomes CR LF and a last
// line without an ending gains one; everything else passes through in large blocks.
// `kept` receives the bytes written as well when they fit in one block (empty otherwise).
// `end` receives the offset at which reading stopped.
bool CopyLinesFrom(File& from, std::int64_t offset, std::int64_t size, File& to, std::string& kept,
                   std::int64_t& end) {
  // Blocks of up to a megabyte, but no bigger than the rest: short queues are the usual case.
  const std::int64_t kBlock = std::clamp<std::int64_t>(size - offset + 1, 1, 1 << 20);
  std::string in(static_cast<size_t>(kBlock), '\0');
  std::string out;
  out.reserve(static_cast<size_t>(kBlock + kBlock / 8));
  kept.clear();
  bool keeping = true;
  const auto emit = [&](std::string_view bytes) {
    if (keeping && kept.size() + bytes.size() <= static_cast<size_t>(kBlock) * 2) {
      kept += bytes;
    } else if (keeping) {
      keeping = false;
      kept.clear();
      kept.shrink_to_fit();
    }
    return to.Write(bytes);
  };
  bool pendingCr = false;  // the previous block ended with CR
  char last = '\n', beforeLast = '\r';  // last two bytes read; "nothing" counts as ended
  for (;;) {
    const std::int64_t n = from.ReadAt(in.data(), kBlock, offset);
    if (n < 0) return false;
    if (n == 0) break;
    offset += n;
    end = offset;
    out.clear();
    size_t i = 0;
    const auto len = static_cast<size_t>(n);
    if (pendingCr) {
      out += '\n';
      if (in[0] == '\n') i = 1;
      pendingCr = false;
    }
    while (i < len) {
      const void* cr = std::memchr(in.data() + i, '\r', len - i);
      if (!cr) {
        out.append(in, i, len - i);
        i = len;
        break;
      }
      const size_t at = static_cast<const char*>(cr) - in.data();
      out.append(in, i, at + 1 - i);
      if (at + 1 == len) {
        pendingCr = true;
      } else if (in[at + 1] != '\n') {
        out += '\n';
      }
      i = at + 1;
    }
    beforeLast = len >= 2 ? in[len - 2] : last;
    last = in[len - 1];
    if (!emit(out)) return false;
  }
  if (pendingCr) return emit("\n");
  if (last != '\n' || beforeLast != '\r') return emit("\r\n");
  return true;
}

}  // namespace

std::string EntryTextProblem(const std::string& text) {
  // Lines end at CR or LF for this purpose: some reader may split at either.
  for (std::size_t at = 0; at != std::string::npos;) {
    if (text.compare(at, 3, "---") == 0)
      return "a line of the text starts with \"---\", which would read back as another entry";
    at = text.find_first_of("\r\n", at);
    if (at != std::string::npos) ++at;
  }
  return {};
}

host::Result WriteEntry(std::string& path, const std::string& text) {
  using Code = host::Result::Code;
  if (host::Trim(path).empty()) return Failure(Code::Refused, "Write down", "no interface file named");
  if (host::Trim(text).empty()) return Failure(Code::Refused, "Write down (" + path + ")", "the text is blank");
  return WriteEntries(path, std::vector<std::string>{text});
}

host::Result WriteEntries(std::string& path, const std::vector<std::string>& texts) {
  using Code = host::Result::Code;
  if (host::Trim(path).empty()) return Failure(Code::Refused, "Write down", "no interface file named");
  path = ResolveInterfacePath(path);
  const std::string what = "Write down (" + path + ")";
  const host::LocalDateTime t = host::Now();
  const std::string header =
      std::string(kEntryHeader) + host::DateText(t) + " " + host::TimeText(t) + host::FractionText(t.fraction);
  std::string bytes;
  std::vector<const std::string*> written;
  host::Result refused = host::Result::Ok();
  for (const auto& text : texts) {
    std::string problem = host::Trim(text).empty() ? "the text is blank" : EntryTextProblem(text);
    if (!problem.empty()) {
      refused = Failure(Code::Refused, what, problem);
      continue;
    }
    bytes += header + "\r\n" + text + "\r\n";
    written.push_back(&text);
  }
  if (written.empty()) return texts.empty() ? Failure(Code::Refused, what, "the text is blank") : refused;
  const std::string hostPath = host::HostPath(path);
  if (hostPath.empty()) return Failure(Code::Unavailable, what, "no such drive");
  errno = 0;
  auto f = OpenLocked(hostPath, File::Mode::Append, LOCK_EX);
  if (!f) return Failure(Code::Unavailable, what, "cannot open the file: " + ErrnoText(errno));
  // One write for all: readers and other writers never see half an entry. Entries that could
  // not be written are not logged as written down.
  if (!f->Write(bytes)) return Failure(Code::Unavailable, what, "cannot write: " + ErrnoText(errno));
  const int number = f->number();
  f->Close();
  if (CfpLogOn())
    for (const std::string* text : written) LogCfp("Wrote down (" + path + "," + Number(number) + "):\r\n " + header + "| " + *text);
  return host::Result::Ok();
}

std::string ReadTopEntry(std::string& path) {
  if (host::Trim(path).empty()) return {};
  path = ResolveInterfacePath(path);
  const std::string hostPath = host::HostPath(path);
  if (hostPath.empty()) return {};
  auto f = OpenLocked(hostPath, File::Mode::Read, LOCK_SH);
  if (!f) return {};
  std::string result, line;
  host::LineReader reader(*f, kScanBuffer);
  int headers = 0;
  while (reader.Next(line)) {
    if (IsHeader(line)) {
      if (++headers == 2) break;
      continue;
    }
    result += line;
    result += "\r\n";
  }
  const int number = f->number();
  f->Close();
  if (!result.empty()) LogCfp("Read (" + path + "," + Number(number) + "): [" + result + "]");
  return result;
}

namespace {

std::string HostDirOf(const std::string& hostPath) {
  const auto slash = hostPath.rfind('/');
  return slash == std::string::npos ? std::string(".") : hostPath.substr(0, slash == 0 ? 1 : slash);
}

// A swap file of this queue left by a reader that was killed (no lock on it any more) holds a
// rest that never took the queue's place: the next owner deletes it, once per run.
void SweepLeftovers(const std::string& path, const std::string& hostPath) {
  {
    CfpState::Guard guard;
    if (!CfpState::Get().sweptQueues.insert(hostPath).second) return;
  }
  const std::string file = hostPath.substr(hostPath.rfind('/') + 1);
  std::string tempHost;
  (void)MakeSwapName(path, tempHost);
  for (const std::string& dir : {HostDirOf(tempHost), HostDirOf(hostPath)}) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
      const std::string name = e.path().filename().string();
      const bool ours = name.rfind("CFP." + file + ".", 0) == 0 || name.rfind(".CFP." + file + ".", 0) == 0;
      if (!ours || name.size() < 4 || name.compare(name.size() - 4, 4, ".TMP") != 0) continue;
      const int fd = ::open(e.path().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      if (::flock(fd, LOCK_EX | LOCK_NB) == 0) (void)::unlink(e.path().c_str());
      ::close(fd);
    }
  }
}

// Removes everything before restStart (a byte offset, -1 for "nothing is left") from the
// locked queue. The rest is copied line by line into a swap file on the queue's own file
// system (the temporary folder when it is the same, else hidden beside the queue), flushed,
// and renamed over the queue: a reader killed at any step leaves the old queue or the new one
// whole (its entries may then be read again, never torn). Writers wait on the queue's lock
// meanwhile and then append to the new file. Returns false, with the queue untouched, when
// any step failed.
bool RemoveBefore(const std::string& path, const std::string& hostPath, File& queue, std::int64_t restStart,
                  std::int64_t size, int& swapNumber, std::string& swap) {
  SweepLeftovers(path, hostPath);
  std::string hostSwap;
  swap = MakeSwapName(path, hostSwap);
  struct stat q{}, t{};
  if (::fstat(queue.fd(), &q) != 0) return false;
  if (hostSwap.empty() || ::stat(HostDirOf(hostSwap).c_str(), &t) != 0 || t.st_dev != q.st_dev) {
    const std::string base = "." + swap.substr(swap.rfind('\\') + 1);
    hostSwap = HostDirOf(hostPath) + "/" + base;
    swap = std::string(host::DirectoryPart(path)) + "\\" + base;
  }
  auto swapFile = File::OpenHost(hostSwap, File::Mode::Create);
  if (!swapFile) return false;
  (void)::flock(swapFile->fd(), LOCK_EX);  // in use: the sweep of another owner leaves it be
  swapNumber = swapFile->number();
  const auto abandon = [&] {
    (void)::unlink(hostSwap.c_str());
    return false;
  };
  std::string kept;
  std::int64_t copiedEnd = size;
  if (restStart < 0) copiedEnd = std::max<std::int64_t>(size, ::lseek(queue.fd(), 0, SEEK_CUR));
  if (restStart >= 0 && !CopyLinesFrom(queue, restStart, size, *swapFile, kept, copiedEnd)) return abandon();
  std::function<void(const std::string&)> hook;
  {
    CfpState::Guard guard;
    hook = CfpState::Get().rewriteHook;
  }
  if (hook) hook(hostPath);
  // A program that takes no lock may have appended meanwhile: its entries move along.
  for (;;) {
    struct stat now{};
    if (::fstat(queue.fd(), &now) != 0) return abandon();
    if (now.st_size <= copiedEnd) break;
    if (!CopyLinesFrom(queue, copiedEnd, now.st_size, *swapFile, kept, copiedEnd)) return abandon();
  }
  (void)::fchmod(swapFile->fd(), q.st_mode & 07777);
  if (::fdatasync(swapFile->fd()) != 0 && errno != EINVAL && errno != EROFS) return abandon();
  if (::rename(hostSwap.c_str(), hostPath.c_str()) != 0) return abandon();
  return true;
}

void SeedSwapNames() {
  // Seeds the swap name's random part; the process id keeps two programs apart that rewrite
  // queues of the same name at the same instant.
  host::Randomize(static_cast<std::uint64_t>(host::SecondsSinceMidnight() * 1e6) ^
                  (static_cast<std::uint64_t>(::getpid()) << 32));
}

}  // namespace

void SetRewriteHookForTests(std::function<void(const std::string&)> hook) {
  CfpState::Guard guard;
  CfpState::Get().rewriteHook = std::move(hook);
}

void DeleteTopEntry(const std::string& name) {
  SeedSwapNames();
  const std::string path = ResolveInterfacePath(name);
  const std::string hostPath = host::HostPath(path);
  if (hostPath.empty()) return;
  auto queue = OpenLocked(hostPath, File::Mode::ReadWrite, LOCK_EX);
  if (!queue) return;
  const std::int64_t size = queue->Size().value_or(0);
  if (size == 0) return;
  const int queueNumber = queue->number();

  std::int64_t restStart = -1;
  {
    host::LineReader reader(*queue, kScanBuffer);
    std::string line;
    int headers = 0;
    while (reader.Next(line)) {
      if (IsHeader(line) && ++headers == 2) {
        restStart = reader.lineStart();
        break;
      }
    }
  }
  int swapNumber = 0;
  std::string swap;
  if (!RemoveBefore(path, hostPath, *queue, restStart, size, swapNumber, swap)) return;
  queue->Close();
  LogCfp("Deleted top entry from " + path + "," + Number(queueNumber) + ", swap " + swap + "," +
         Number(swapNumber));
}

bool TopEntryHasNoBody(const std::string& name) {
  const std::string hostPath = host::HostPath(ResolveInterfacePath(name));
  if (hostPath.empty()) return false;
  auto file = OpenLocked(hostPath, File::Mode::Read, LOCK_SH);
  if (!file) return false;
  host::LineReader reader(*file, kScanBuffer);
  std::string line;
  if (!reader.Next(line) || !IsHeader(line)) return false;
  return !reader.Next(line) || IsHeader(line);
}

namespace {

std::vector<std::string> TopEntries(std::string& path, std::size_t maxEntries, std::int64_t maxBytes, bool remove) {
  std::vector<std::string> taken;
  if (host::Trim(path).empty() || maxEntries == 0) return taken;
  SeedSwapNames();
  path = ResolveInterfacePath(path);
  const std::string hostPath = host::HostPath(path);
  if (hostPath.empty()) return taken;
  auto queue = OpenLocked(hostPath, remove ? File::Mode::ReadWrite : File::Mode::Read, remove ? LOCK_EX : LOCK_SH);
  if (!queue) return taken;
  const std::int64_t size = queue->Size().value_or(0);
  if (size == 0) return taken;
  const int queueNumber = queue->number();

  // Lines before the first header belong to the first entry, as they do for ReadTopEntry.
  std::int64_t restStart = -1;
  {
    host::LineReader reader(*queue, 1 << 16);
    std::string line, body;
    int headers = 0;
    while (reader.Next(line)) {
      if (!IsHeader(line)) {
        body += line;
        body += "\r\n";
        continue;
      }
      if (++headers == 1) continue;
      taken.push_back(std::move(body));
      body.clear();
      if (taken.size() == maxEntries || reader.lineStart() >= maxBytes) {
        restStart = reader.lineStart();
        break;
      }
    }
    if (restStart < 0) taken.push_back(std::move(body));
  }
  if (!remove) return taken;
  int swapNumber = 0;
  std::string swap;
  // Everything taken (the usual case for a reader that keeps up): the queue is emptied in
  // place. A crash leaves it whole or empty, as the swap's rename would, without the swap's
  // flush, which waits on the disk for as long as the disk is busy with other work.
  struct stat now{};
  const bool emptied = restStart < 0 && ::fstat(queue->fd(), &now) == 0 && now.st_size == size &&
                       ::lseek(queue->fd(), 0, SEEK_CUR) >= size && ::ftruncate(queue->fd(), 0) == 0;
  if (!emptied && !RemoveBefore(path, hostPath, *queue, restStart, size, swapNumber, swap)) return {};
  queue->Close();
  for (const auto& entry : taken)
    if (!entry.empty()) LogCfp("Read (" + path + "," + Number(queueNumber) + "): [" + entry + "]");
  LogCfp("Deleted " + std::to_string(taken.size()) + " top entries from " + path + "," + Number(queueNumber) +
         (emptied ? std::string(", emptied in place") : ", swap " + swap + "," + Number(swapNumber)));
  return taken;
}

}  // namespace

std::vector<std::string> TakeEntries(std::string& path, std::size_t maxEntries, std::int64_t maxBytes) {
  return TopEntries(path, maxEntries, maxBytes, true);
}

std::vector<std::string> PeekEntries(std::string& path, std::size_t maxEntries) {
  return TopEntries(path, maxEntries, INT64_MAX, false);
}

}  // namespace qor::cfp
