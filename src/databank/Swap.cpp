#include "databank/Swap.h"

#include "databank/DatabankReader.h"
#include "databank/FaultHook.h"
#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/Store.h"
#include "databank/WriteLock.h"
#include "host/Clock.h"
#include "host/File.h"
#include "host/Numbers.h"
#include "host/Prefix.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qor::databank {
namespace {

std::string FolderWord(const std::string& name) {
  const auto last = name.rfind('\\');
  if (last == std::string::npos) return "Root";
  const std::string dir = name.substr(0, last);
  const auto prev = dir.rfind('\\');
  std::string word = prev == std::string::npos ? dir : dir.substr(prev + 1);
  // The root folder of a drive ("C:") and an empty folder part are the root.
  if (word.empty() || word.find(':') != std::string::npos) return "Root";
  return word;
}

std::string BaseName(const std::string& hostPath) {
  const auto slash = hostPath.rfind('/');
  return hostPath.substr(slash == std::string::npos ? 0 : slash + 1);
}

bool SameFile(int fd, const std::string& hostPath) {
  struct stat a{}, b{};
  return ::fstat(fd, &a) == 0 && ::stat(hostPath.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct Place {
  std::string win;
  std::string host;
};

// Beside the databank, hidden: always on the databank's own file system.
Place Beside(const WriteLock& lock, const std::string& name, const std::string& path) {
  const std::string base = ".DSP." + FolderWord(name) + "." + BaseName(lock.hostPath()) + ".TMP";
  const auto slash = lock.hostPath().rfind('/');
  return {std::string(host::DirectoryPart(path)) + "\\" + base, lock.hostPath().substr(0, slash + 1) + base};
}

// The family's swap path in the temporary folder when the rename from there can reach the
// databank (same file system), else beside the databank.
Place PlaceFor(const WriteLock& lock, const std::string& name, const std::string& path) {
  const std::string& temp = Store::Get().state.tempDir;
  const std::string tempHost = temp.empty() ? std::string() : FileProbe::HostPathOf(temp);
  struct stat t{}, d{};
  if (!tempHost.empty() && ::stat(tempHost.c_str(), &t) == 0 && S_ISDIR(t.st_mode) && ::fstat(lock.fd(), &d) == 0 &&
      t.st_dev == d.st_dev) {
    const std::string base = "DSP." + FolderWord(name) + "." + BaseName(lock.hostPath()) + ".TMP";
    return {temp + "\\" + base, tempHost + "/" + base};
  }
  return Beside(lock, name, path);
}

// Opens and locks the swap file: another databank of the same names may be writing it.
std::optional<host::File> TakeSwap(const Place& p) {
  std::optional<host::File> out;
  bool failed = false;
  const bool got = WaitForLock(p.win, [&] {
    if (!out) {
      out = host::File::OpenHost(p.host, host::File::Mode::ReadAppend);
      if (!out) {
        failed = true;
        return true;  // nothing to wait for
      }
    }
    if (::flock(out->fd(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK || errno == EINTR) return false;
      // A file system without locks: the writers' lock on the databank still orders this
      // databank's rewrites.
    }
    // Renamed over its databank by the writer we waited for: not a swap file any more.
    if (SameFile(out->fd(), p.host)) return true;
    out.reset();
    return false;
  });
  if (!got || failed) return std::nullopt;
  return out;
}

}  // namespace

std::string SwapPathFor(const std::string& name, const std::string& path) {
  std::string file;
  FileProbe p = FileProbe::Of(path);
  if (p.exists) file = BaseName(p.hostPath);  // the file name as stored on disk
  return Store::Get().state.tempDir + "\\DSP." + FolderWord(name) + "." + file + ".TMP";
}

double SwapTimeoutSeconds() {
  // Tests shorten the wait; the family's programs always wait 7 seconds.
  if (const char* ms = std::getenv("QOR_SWAP_TIMEOUT_MS")) {
    char* end = nullptr;
    long v = std::strtol(ms, &end, 10);
    if (end != ms && v >= 0) return static_cast<double>(v) / 1000.0;
  }
  return 7.0;
}

bool WaitForLock(const std::string& swapPath, const std::function<bool()>& tryLock) {
  if (tryLock()) return true;
  const double timeout = SwapTimeoutSeconds();
  const double start = host::MonotonicSeconds();
  double lastLogged = 0;
  bool first = true;
  for (int pass = 0;; ++pass) {
    const double now = host::MonotonicSeconds();
    if (first || now - lastLogged > 1.0) {
      if (LogOn()) Log("!!! Swap conflict [" + swapPath + "] Waiting...");
      lastLogged = static_cast<double>(host::RoundHalfEven(now));
      first = false;
    }
    if (now - start > timeout) {
      // Its holder is alive (a lock ends with its program): give up rather than write
      // beside it.
      WriteDatabankLog("!!! Swap conflict [" + swapPath + "] TIMEOUT. Write given up.");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pass < 20 ? 100 : 1000));
    if (tryLock()) return true;
  }
}

void RemoveStaleSwap(const WriteLock& lock, const std::string& name, const std::string& path) {
  for (const Place& p : {PlaceFor(lock, name, path), Beside(lock, name, path)}) {
    const int fd = ::open(p.host.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st{};
    // Unlocked: the program that wrote it is gone, and its content never took effect.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, p.host) &&
        ::unlink(p.host.c_str()) == 0)
      WriteDatabankLog("!!! Swap conflict [" + p.win + "] TIMEOUT. File removed.");
    ::close(fd);
  }
}

host::Result Rewrite(WriteLock& lock, const std::string& name, const std::string& path,
                     const std::function<bool(std::string_view)>& drop, std::string_view extra,
                     RewriteNumbers& numbers) {
  const std::string what = "Database " + Printable(name) + " rewrite";
  struct stat old{};
  if (::fstat(lock.fd(), &old) != 0) return Failure(host::Result::Code::Unavailable, what, "cannot look at " + path);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const Place p = attempt == 0 ? PlaceFor(lock, name, path) : Beside(lock, name, path);
    auto out = TakeSwap(p);
    if (!out) {
      if (attempt == 0 && p.host != Beside(lock, name, path).host) continue;
      return Failure(host::Result::Code::Unavailable, what, "cannot make the swap file " + p.win + "; nothing changed");
    }
    if (LogOn()) Log("Database [" + name + "] ==>> allocated swap [" + p.win + "]");
    const auto abandon = [&](const std::string& reason) {
      (void)::unlink(p.host.c_str());
      return Failure(host::Result::Code::Unavailable, what, reason + "; nothing changed");
    };
    if (::ftruncate(out->fd(), 0) != 0) return abandon("cannot write the swap file " + p.win);
    numbers.newFile = out->number();
    auto in = DatabankReader::OpenHost(lock.hostPath());
    struct stat seen{};
    if (!in || ::fstat(in->fd(), &seen) != 0 || seen.st_ino != old.st_ino || seen.st_dev != old.st_dev)
      return abandon("cannot read " + path);
    numbers.swapFile = in->number();
    if (!in->Load()) return abandon("cannot read " + path);
    // Whole lines, a block at a time.
    std::string buf;
    buf.reserve(1 << 16);
    bool ok = true;
    const std::int64_t half = old.st_size / 2;
    bool halfway = false;
    DatabankReader::Line l;
    while (ok && in->Next(l)) {
      if (!halfway && half > 0 && l.start >= half) {
        halfway = true;
        ok = out->Write(buf);
        buf.clear();
        FaultPoint("rewrite-copying");
      }
      if (drop(l.text)) continue;
      buf.append(l.text);
      buf += "\r\n";
      if (buf.size() >= (1 << 16)) {
        ok = ok && out->Write(buf);
        buf.clear();
      }
    }
    // A read that ended early would drop the rest of the databank.
    if (in->failed()) return abandon("cannot read " + path + " to its end");
    in->Close();
    ok = ok && (buf.empty() || out->Write(buf));
    FaultPoint("rewrite-copied");
    ok = ok && (extra.empty() || out->Write(extra));
    if (!ok) return abandon("cannot write the swap file " + p.win);
    // The new databank keeps the old one's mode (and owner, where allowed), and is on the
    // disk before it takes the old one's place.
    (void)::fchmod(out->fd(), old.st_mode & 07777);
    const int owned = ::fchown(out->fd(), old.st_uid, old.st_gid);  // fails unless allowed: fine
    (void)owned;
    if (::fdatasync(out->fd()) != 0 && errno != EINVAL && errno != EROFS)
      return abandon("cannot flush the swap file " + p.win);
    FaultPoint("rewrite-written");
    if (::rename(p.host.c_str(), lock.hostPath().c_str()) != 0) {
      const int why = errno;
      (void)::unlink(p.host.c_str());
      if (why == EXDEV && attempt == 0) continue;  // another mount after all: beside it then
      return Failure(host::Result::Code::Unavailable, what, "cannot put the new " + path + " in place; nothing changed");
    }
    lock.Replace(::dup(out->fd()));
    FaultPoint("rewrite-renamed");
    return host::Result::Ok();
  }
  return Failure(host::Result::Code::Unavailable, what, "cannot make a swap file for " + path + "; nothing changed");
}

}  // namespace qor::databank
