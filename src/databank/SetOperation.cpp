#include "databank/SetOperation.h"

#include "databank/Databank.h"
#include "databank/DatabankReader.h"
#include "databank/FaultHook.h"
#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/Store.h"
#include "databank/Swap.h"
#include "databank/WriteLock.h"
#include "host/File.h"
#include "host/Prefix.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::databank {

using host::Trim;

namespace {

// A write of [offset, offset + n) copies into one page of the file's cache: a program killed
// during the call leaves all of it or none. A longer or straddling write can be cut at a page
// boundary.
bool WithinOnePage(std::int64_t offset, std::int64_t n) {
  static const std::int64_t page = [] {
    const long p = ::sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<std::int64_t>(p) : 4096;
  }();
  return n <= 0 || offset / page == (offset + n - 1) / page;
}

bool PwriteAll(int fd, std::string_view bytes, std::int64_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

std::string StampOfFd(int fd) { return FileProbe::OfDescriptor(fd).stamp; }

}  // namespace

SetOperation::SetOperation(const std::string& name, const std::string& path, const std::string& key,
                           const std::string& value)
    : name_(name), path_(path), key_(key), original_(value), value_(value) {}

host::Result SetOperation::Run() {
  if (Trim(value_).empty()) {
    method_ += "Removing. ";
    WriteLock lock(name_, path_, false);
    if (lock.held()) {
      RemoveStaleSwap(lock, name_, path_);
      Standard(lock, true);
    } else if (!lock.result()) {
      result_ = lock.result();
    }
    Close();
    return result_;
  }
  if (AnsweredByWriteCache()) return result_;
  WriteLock lock(name_, path_, true);
  if (!lock.held()) {
    result_ = lock.result();
    Close();
    return result_;
  }
  RemoveStaleSwap(lock, name_, path_);
  KeyLine line = Scan(lock);
  if (line.unreadable) {
    // Deciding without reading could put the key in twice, or lose entries: leave it be.
    Fail("cannot read " + path_ + "; nothing written");
  } else if (!line.found) {
    Append(lock);
  } else {
    std::string_view k, v;
    SplitEntry(line.text, k, v);
    if (host::Upper(v) == host::Upper(Trim(value_))) {
      method_ = " Value already recorded. Aborting write.";
      recorded_ = true;
      stampAfter_ = StampOfFd(lock.fd());
    } else {
      InPlace(lock, line);
    }
  }
  Close();
  return result_;
}

bool SetOperation::AnsweredByWriteCache() {
  const auto& st = Store::Get().state;
  if (st.noCache || st.noWriteCache) return false;
  const FileProbe probe = FileProbe::Of(path_);
  auto* slot = Store::Get().caches.FindWritten(path_, probe.stamp, key_, value_);
  if (!slot) return false;
  if (LogOn())
    Log("Database " + std::string(Trim(path_)) + " Set [" + std::string(Trim(key_)) +
        "] ==>> DeCached from write cache [" + std::string(Trim(slot->value)) + "] value already recorded");
  return true;
}

SetOperation::KeyLine SetOperation::Scan(const WriteLock& lock) {
  KeyLine result;
  // Read under the lock: nobody changes the file meanwhile.
  auto reader = DatabankReader::OpenHost(lock.hostPath());
  struct stat a{}, b{};
  if (!reader || ::fstat(reader->fd(), &a) != 0 || ::fstat(lock.fd(), &b) != 0 || a.st_ino != b.st_ino ||
      a.st_dev != b.st_dev || !reader->Load()) {
    result.unreadable = true;
    return result;
  }
  const std::string upperKey = host::Upper(Trim(key_));
  DatabankReader::Line l;
  while (reader->Next(l)) {
    if (!KeyIs(l.text, upperKey)) continue;
    result.found = true;
    result.start = l.start;
    result.text = std::string(l.text);
    return result;
  }
  // A read that ended early cannot tell that the key is missing.
  if (reader->failed()) result.unreadable = true;
  return result;
}

void SetOperation::Append(WriteLock& lock) {
  method_ += "Appending. ";
  struct stat st{};
  if (::fstat(lock.fd(), &st) != 0) {
    Fail("cannot look at " + path_);
    return;
  }
  // A line ends at CR LF or a lone CR; a last line without one first gets CR LF, so the new
  // entry never joins it.
  char tail[2] = {0, 0};
  const std::int64_t size = st.st_size;
  const std::int64_t n = size >= 2 ? 2 : size;
  const bool ended = n == 0 || (::pread(lock.fd(), tail, static_cast<size_t>(n), size - n) == n &&
                                (tail[n - 1] == '\r' || (n == 2 && tail[0] == '\r' && tail[1] == '\n')));
  std::string bytes = ended ? std::string() : std::string("\r\n");
  bytes += key_ + "=" + value_ + "\r\n";
  if (!WithinOnePage(size, static_cast<std::int64_t>(bytes.size()))) {
    // Could be cut short by a kill: the same lines, with the new one, through a rewrite.
    RewriteNumbers numbers;
    host::Result r = Rewrite(lock, name_, path_, [](std::string_view) { return false; },
                             key_ + "=" + value_ + "\r\n", numbers);
    newSerial_ = numbers.newFile;
    swapSerial_ = numbers.swapFile;
    if (!r) {
      result_ = r;
      return;
    }
  } else if (!PwriteAll(lock.fd(), bytes, size)) {
    Fail("cannot append to " + path_);
    return;
  }
  recorded_ = true;
  stampAfter_ = StampOfFd(lock.fd());
}

void SetOperation::InPlace(WriteLock& lock, const KeyLine& line) {
  method_ += "Overwriting existant. ";
  const std::int64_t n = static_cast<std::int64_t>(line.text.size());
  const std::int64_t e = static_cast<std::int64_t>(line.text.find('=')) + 1;  // position of "=" in the line
  const std::int64_t room = n - e;
  if (static_cast<std::int64_t>(value_.size()) > room) {
    Standard(lock, true);
    return;
  }
  std::string padded = value_;
  std::string enlarged;
  if (static_cast<std::int64_t>(padded.size()) < room) {
    padded.append(static_cast<std::size_t>(room - static_cast<std::int64_t>(padded.size())), ' ');
    enlarged = "String enlarged (to " + std::to_string(room) + " bytes). ";
  }
  // The bytes that differ, written as one span: a value is never left half old, half new.
  const std::string_view now = std::string_view(line.text).substr(static_cast<std::size_t>(e));
  std::size_t first = padded.size(), last = 0;
  int changed = 0;
  for (std::size_t i = 0; i < padded.size(); ++i) {
    if (now[i] == padded[i]) continue;
    ++changed;
    first = std::min(first, i);
    last = i;
  }
  const std::int64_t at = line.start + e + static_cast<std::int64_t>(first);
  const std::int64_t span = changed ? static_cast<std::int64_t>(last - first + 1) : 0;
  if (!WithinOnePage(at, span)) {
    Standard(lock, true);
    return;
  }
  method_ += "Inscribing. " + enlarged;
  value_ = padded;  // the value as written (also in the write cache and the log)
  inscribed_ = changed;
  if (changed && !PwriteAll(lock.fd(), std::string_view(padded).substr(first, static_cast<std::size_t>(span)), at)) {
    Fail("cannot write into " + path_);
    return;
  }
  recorded_ = true;
  stampAfter_ = StampOfFd(lock.fd());
}

void SetOperation::Standard(WriteLock& lock, bool dropBlanks) {
  method_ += "Doesn't fit in or is empty (using standard method). ";
  value_ = original_;
  const std::string upperKey = host::Upper(Trim(key_));
  std::string extra;
  if (!value_.empty()) extra = std::string(Trim(key_)) + "=" + std::string(Trim(value_)) + "\r\n";
  RewriteNumbers numbers;
  host::Result r = Rewrite(
      lock, name_, path_,
      [&](std::string_view l) {
        const std::string_view t = Trim(l);
        return (dropBlanks && (t.empty() || t.front() == '=' || t.back() == '=')) || KeyIs(l, upperKey);
      },
      extra, numbers);
  newSerial_ = numbers.newFile;
  swapSerial_ = numbers.swapFile;
  if (!r) {
    result_ = r;
    return;
  }
  recorded_ = true;
  stampAfter_ = StampOfFd(lock.fd());
}

void SetOperation::Close() {
  const auto& st = Store::Get().state;
  if (recorded_ && result_ && !st.noCache && !st.noWriteCache)
    Store::Get().caches.write.Store({std::string(Trim(path_)), stampAfter_, key_, value_});
  if (LogOn()) {
    Log("Database " + name_ + " serial " + Serial(newSerial_) + " Set [" + key_ + "], [" + value_ + "]");
    Log(" Methods: " + method_);
    Log(" Swap serial " + Serial(swapSerial_) + " Set");
    Log(" Bytes inscribed " + (inscribed_ >= 0 ? std::to_string(inscribed_) : std::string()));
  }
}

void SetOperation::Fail(const std::string& reason) {
  if (!result_.ok()) return;  // the first failure says why
  result_ = Failure(host::Result::Code::Unavailable, "Database " + Printable(name_) + " Set [" + Printable(key_) + "]",
                    reason);
}

host::Result Set(const std::string& name, const std::string& key, const std::string& value) {
  StoreGuard guard;
  const std::string what = "Database " + Printable(name) + " Set [" + Printable(key) + "]";
  if (Trim(name).empty()) return Failure(host::Result::Code::Refused, what, "no databank named");
  if (Trim(key).empty()) return Failure(host::Result::Code::Refused, what, "no key given");
  // A line end would start another entry, and a key's "=" would end the key early: either way
  // the file would hold entries nobody asked for.
  if (key.find_first_of("\r\n") != std::string::npos)
    return Failure(host::Result::Code::Refused, what, "a key cannot hold a line end");
  if (key.find('=') != std::string::npos)
    return Failure(host::Result::Code::Refused, what, "a key cannot hold \"=\"");
  if (value.find_first_of("\r\n") != std::string::npos)
    return Failure(host::Result::Code::Refused, what, "a value cannot hold a line end");
  const std::string path = ResolveDatabankPath(name);
  if (path.empty() || path.back() == '\\')
    return Failure(host::Result::Code::Refused, what, "'" + name + "' names a folder, not a databank");
  return SetOperation(name, path, key, value).Run();
}

std::string AllocateSwap(const std::string& name) {
  StoreGuard guard;
  const std::string path = ResolveDatabankPath(name);
  const std::string swap = SwapPathFor(name, path);
  const std::string swapHost = FileProbe::HostPathOf(swap);
  // A swap file there is being written by a live program (it holds its lock) or was left by
  // one that is gone (it holds none): the first is waited for, the second removed.
  (void)WaitForLock(swap, [&] {
    const int fd = swapHost.empty() ? -1 : ::open(swapHost.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return true;
    const bool stale = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale && ::unlink(swapHost.c_str()) == 0) WriteDatabankLog("!!! Swap conflict [" + swap + "] TIMEOUT. File removed.");
    ::close(fd);
    return stale;
  });
  if (LogOn()) Log("Database [" + name + "] ==>> allocated swap [" + swap + "]");
  return swap;
}

host::Result RewriteDatabank(const std::string& name, const std::function<bool(std::string_view line)>& keep) {
  StoreGuard guard;
  const std::string path = ResolveDatabankPath(name);
  const std::string what = "Database " + Printable(name) + " rewrite";
  if (path.empty() || path.back() == '\\')
    return Failure(host::Result::Code::Refused, what, "'" + name + "' names a folder, not a databank");
  WriteLock lock(name, path, false);
  if (lock.missing()) return Failure(host::Result::Code::Unavailable, what, "no databank at " + path);
  if (!lock.held()) return lock.result();
  RemoveStaleSwap(lock, name, path);
  RewriteNumbers numbers;
  return Rewrite(lock, name, path, [&](std::string_view l) { return !keep(l); }, {}, numbers);
}

}  // namespace qor::databank
