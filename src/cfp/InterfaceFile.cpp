#include "cfp/Cfp.h"

#include "host/Clock.h"
#include "host/File.h"
#include "host/FileOps.h"
#include "host/Prefix.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::cfp {
namespace {

using host::File;

bool IsHeader(const std::string& line) { return line.compare(0, 3, "---") == 0; }

std::string Number(int n) { return " " + std::to_string(n); }

// Opens the queue file and takes an advisory lock on it. The owner replaces the file when it
// removes the top entry; a writer that opened the old file and waited for its lock would
// append to a file nobody reads any more, so it opens the current one again.
std::optional<File> OpenLocked(const std::string& hostPath, File::Mode mode, int lockType) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto f = File::OpenHost(hostPath, mode);
    if (!f) return std::nullopt;
    while (::flock(f->fd(), lockType) != 0) {
      if (errno != EINTR) return f;  // no locking here: go on unlocked, as the family does
    }
    struct stat opened{}, current{};
    if (::fstat(f->fd(), &opened) == 0 && ::stat(hostPath.c_str(), &current) == 0 &&
        opened.st_ino == current.st_ino && opened.st_dev == current.st_dev)
      return f;
  }
  return std::nullopt;
}

// Writes what a line-by-line copy of `from` starting at `offset` would write: every line
// followed by CR LF. Lines end at CR LF or a lone CR, so a lone CR becomes CR LF and a last
// line without an ending gains one; everything else passes through in large blocks.
bool CopyLinesFrom(File& from, std::int64_t offset, File& to) {
  constexpr std::int64_t kBlock = 1 << 20;
  std::string in(kBlock, '\0');
  std::string out;
  out.reserve(kBlock + kBlock / 8);
  bool pendingCr = false;  // the previous block ended with CR
  char last = '\n', beforeLast = '\r';  // last two bytes read; "nothing" counts as ended
  for (;;) {
    const std::int64_t n = from.ReadAt(in.data(), kBlock, offset);
    if (n < 0) return false;
    if (n == 0) break;
    offset += n;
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
    if (!to.Write(out)) return false;
  }
  if (pendingCr) return to.Write("\n");
  if (last != '\n' || beforeLast != '\r') return to.Write("\r\n");
  return true;
}

}  // namespace

void WriteEntry(std::string& path, const std::string& text) {
  if (host::Trim(text).empty() || host::Trim(path).empty()) return;
  path = ResolveInterfacePath(path);
  const host::LocalDateTime t = host::Now();
  const std::string header =
      std::string(kEntryHeader) + host::DateText(t) + " " + host::TimeText(t) + host::FractionText(t.fraction);
  int number = File::PeekNextNumber();
  const std::string hostPath = host::HostPath(path);
  if (!hostPath.empty()) {
    if (auto f = OpenLocked(hostPath, File::Mode::Append, LOCK_EX)) {
      number = f->number();
      // One write per entry: readers and other writers never see half of it.
      (void)f->Write(header + "\r\n" + text + "\r\n");
    }
  }
  LogCfp("Wrote down (" + path + "," + Number(number) + "):\r\n " + header + "| " + text);
}

std::string ReadTopEntry(std::string& path) {
  if (host::Trim(path).empty()) return {};
  path = ResolveInterfacePath(path);
  const std::string hostPath = host::HostPath(path);
  if (hostPath.empty()) return {};
  auto st = host::hostfs::Stat(hostPath);
  if (!st || st->isDir || st->size == 0) return {};
  auto f = OpenLocked(hostPath, File::Mode::Read, LOCK_SH);
  if (!f) return {};
  std::string result, line;
  host::LineReader reader(*f);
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

void DeleteTopEntry(const std::string& name) {
  // Seeds the swap name's random part; the process id keeps two programs apart that rewrite
  // queues of the same name at the same instant.
  host::Randomize(static_cast<std::uint64_t>(host::SecondsSinceMidnight() * 1e6) ^
                  (static_cast<std::uint64_t>(::getpid()) << 32));
  const std::string path = ResolveInterfacePath(name);
  const std::string hostPath = host::HostPath(path);
  if (hostPath.empty()) return;
  auto st = host::hostfs::Stat(hostPath);
  if (!st || st->isDir || st->size == 0) return;
  const std::string swap = MakeSwapName(path);
  const std::string hostSwap = host::HostPath(swap);
  if (hostSwap.empty()) return;

  // The rest of the queue is written to the swap file, which then replaces the queue in one
  // rename: at every moment the queue's name holds either the old or the new content, and
  // writers (who lock the queue file) wait and then append to the new one, in order.
  auto queue = OpenLocked(hostPath, File::Mode::Read, LOCK_EX);
  if (!queue) return;
  auto fresh = File::OpenHost(hostSwap, File::Mode::Create);
  if (!fresh) return;
  const int queueNumber = queue->number();
  const int freshNumber = fresh->number();

  std::int64_t restStart = -1;
  {
    host::LineReader reader(*queue);
    std::string line;
    int headers = 0;
    while (reader.Next(line)) {
      if (IsHeader(line) && ++headers == 2) {
        restStart = reader.lineStart();
        break;
      }
    }
  }
  bool copied = restStart < 0 || CopyLinesFrom(*queue, restStart, *fresh);
  fresh->Close();
  // A swap file that is incomplete or could not be moved into place never replaces the queue:
  // the entry stays and is read again.
  if (!copied || ::rename(hostSwap.c_str(), hostPath.c_str()) != 0) {
    (void)::unlink(hostSwap.c_str());
    return;
  }
  queue->Close();
  LogCfp("Deleted top entry from " + path + "," + Number(queueNumber) + ", swap " + swap + "," +
         Number(freshNumber));
}

}  // namespace qor::cfp
