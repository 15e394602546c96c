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
#include <functional>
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
// the queue exclude one another, so no entry is written into a half-rewritten queue.
std::optional<File> OpenLocked(const std::string& hostPath, File::Mode mode, int lockType) {
  auto f = File::OpenHost(hostPath, mode);
  if (!f) return std::nullopt;
  while (::flock(f->fd(), lockType) != 0 && errno == EINTR) {
  }
  return f;  // a file system without locks: go on unlocked, as the family always has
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

// Writes the swap file's bytes over the start of the queue and cuts the queue after them.
// Writers that take no lock may have appended behind `copiedEnd` meanwhile: their bytes move
// along behind the rest, so that only the two calls that find the end and cut the queue leave
// a writer no room. `touched` tells whether a failure left the queue half rewritten.
bool MoveBack(const std::string& hostSwap, const std::string& kept, std::int64_t restSize, File& queue,
              std::int64_t copiedEnd, bool& touched) {
  touched = false;
  if (restSize > 0 && static_cast<std::int64_t>(kept.size()) == restSize) {
    touched = true;
    if (!queue.WriteAt(kept, 0)) return false;
  } else if (restSize > 0) {
    auto swap = File::OpenHost(hostSwap, File::Mode::Read);
    if (!swap) return false;
    std::string block(static_cast<size_t>(std::min<std::int64_t>(restSize, 1 << 20)), '\0');
    std::int64_t offset = 0;
    while (offset < restSize) {
      const std::int64_t n = swap->ReadAt(block.data(), static_cast<std::int64_t>(block.size()), offset);
      if (n <= 0) return false;
      touched = true;
      if (!queue.WriteAt(std::string_view(block.data(), static_cast<size_t>(n)), offset)) return false;
      offset += n;
    }
  }
  touched = true;
  // Writing behind what was read never overtakes bytes not read yet: the rest is no longer
  // than what it came from (a lone CR that gains its LF could make it so; then nothing moves).
  std::int64_t readEnd = copiedEnd, writeEnd = restSize;
  if (restSize <= copiedEnd) {
    std::string block;
    for (;;) {
      struct stat st{};
      if (::fstat(queue.fd(), &st) != 0 || st.st_size <= readEnd) break;
      block.resize(static_cast<size_t>(std::min<std::int64_t>(st.st_size - readEnd, 1 << 20)));
      const std::int64_t n = queue.ReadAt(block.data(), static_cast<std::int64_t>(block.size()), readEnd);
      if (n <= 0) break;
      if (!queue.WriteAt(std::string_view(block.data(), static_cast<size_t>(n)), writeEnd)) return false;
      readEnd += n;
      writeEnd += n;
    }
  }
  return ::ftruncate(queue.fd(), writeEnd) == 0;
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
  path = ResolveInterfacePath(path);
  const std::string what = "Write down (" + path + ")";
  if (const std::string problem = EntryTextProblem(text); !problem.empty()) return Failure(Code::Refused, what, problem);
  const host::LocalDateTime t = host::Now();
  const std::string header =
      std::string(kEntryHeader) + host::DateText(t) + " " + host::TimeText(t) + host::FractionText(t.fraction);
  const std::string hostPath = host::HostPath(path);
  if (hostPath.empty()) return Failure(Code::Unavailable, what, "no such drive");
  errno = 0;
  auto f = OpenLocked(hostPath, File::Mode::Append, LOCK_EX);
  if (!f) return Failure(Code::Unavailable, what, "cannot open the file: " + ErrnoText(errno));
  // One write per entry: readers and other writers never see half of it. An entry that could
  // not be written is not logged as written down.
  if (!f->Write(header + "\r\n" + text + "\r\n")) return Failure(Code::Unavailable, what, "cannot write: " + ErrnoText(errno));
  const int number = f->number();
  f->Close();
  LogCfp("Wrote down (" + path + "," + Number(number) + "):\r\n " + header + "| " + text);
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

// Removes everything before restStart (a byte offset, -1 for "nothing is left") from the
// locked queue. The rest is copied line by line into a swap file first, then written back over
// the start of the queue, which is cut after it: writers wait on the queue's lock meanwhile and
// then append behind the rest, so entries keep their order and none lands in a file that is
// about to go away, and an interrupted rewrite leaves a complete copy of the rest behind.
// Returns false, with the queue untouched unless a copy was kept, when any step failed.
bool RemoveBefore(const std::string& path, File& queue, std::int64_t restStart, std::int64_t size, int& swapNumber,
                  std::string& swap) {
  std::string hostSwap;
  swap = MakeSwapName(path, hostSwap);
  if (hostSwap.empty()) return false;
  auto swapFile = File::OpenHost(hostSwap, File::Mode::Create);
  if (!swapFile) return false;
  swapNumber = swapFile->number();
  std::string kept;
  // With nothing left to copy, the scan for the rest read the queue up to its end: what was
  // appended later is all that follows the rest.
  std::int64_t copiedEnd = size;
  if (restStart < 0) copiedEnd = std::max<std::int64_t>(size, ::lseek(queue.fd(), 0, SEEK_CUR));
  const bool saved = restStart < 0 || CopyLinesFrom(queue, restStart, size, *swapFile, kept, copiedEnd);
  const std::int64_t restSize = saved ? swapFile->Size().value_or(-1) : -1;
  swapFile->Close();
  std::function<void(const std::string&)> hook;
  {
    CfpState::Guard guard;
    hook = CfpState::Get().rewriteHook;
  }
  if (hook) hook(host::HostPath(path));
  // The queue is touched only once its rest is safe in the swap file; otherwise the entries
  // stay and are read again.
  bool touched = false;
  if (restSize < 0 || !MoveBack(hostSwap, kept, restSize, queue, copiedEnd, touched)) {
    // A half-rewritten queue keeps its swap file: it is the one complete copy of the rest.
    if (!touched) (void)::unlink(hostSwap.c_str());
    return false;
  }
  (void)::unlink(hostSwap.c_str());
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
  if (!RemoveBefore(path, *queue, restStart, size, swapNumber, swap)) return;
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

std::vector<std::string> TakeEntries(std::string& path, std::size_t maxEntries) {
  std::vector<std::string> taken;
  if (host::Trim(path).empty() || maxEntries == 0) return taken;
  SeedSwapNames();
  path = ResolveInterfacePath(path);
  const std::string hostPath = host::HostPath(path);
  if (hostPath.empty()) return taken;
  auto queue = OpenLocked(hostPath, File::Mode::ReadWrite, LOCK_EX);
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
      if (taken.size() == maxEntries) {
        restStart = reader.lineStart();
        break;
      }
    }
    if (restStart < 0) taken.push_back(std::move(body));
  }
  int swapNumber = 0;
  std::string swap;
  if (!RemoveBefore(path, *queue, restStart, size, swapNumber, swap)) return {};
  queue->Close();
  for (const auto& entry : taken)
    if (!entry.empty()) LogCfp("Read (" + path + "," + Number(queueNumber) + "): [" + entry + "]");
  LogCfp("Deleted " + std::to_string(taken.size()) + " top entries from " + path + "," + Number(queueNumber) +
         ", swap " + swap + "," + Number(swapNumber));
  return taken;
}

}  // namespace qor::cfp
