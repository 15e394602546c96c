/*
 * Turns Windows paths into host paths with HostPath and forwards to the hostfs functions, treating
 * an empty host path as failure. Writes and copies meant to appear whole go to a hidden temporary
 * beside the target, created with O_EXCL, and are then renamed into place: with replace, rename
 * overwrites; without it, a no-replace rename refuses an existing target. On any failure the
 * temporary is unlinked. DirectoryReader owns one open DIR*, which its destructor closes; a
 * moved-from reader holds null.
 */
#include "host/FileOps.h"

#include "host/FdIo.h"
#include "host/Prefix.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#include <linux/fs.h>
#endif

namespace qor::host {
namespace {

// Kind starts as Regular from FileInfo, so any mode not matched below stays Regular.
FileInfo FromStat(const struct stat& st) {
  FileInfo fi;
  fi.size = st.st_size;
#ifdef __APPLE__
  fi.mtimeSec = st.st_mtimespec.tv_sec;
  fi.mtimeNsec = static_cast<std::int32_t>(st.st_mtimespec.tv_nsec);
#else
  fi.mtimeSec = st.st_mtim.tv_sec;
  fi.mtimeNsec = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
#endif
  fi.isDir = S_ISDIR(st.st_mode);
  if (fi.isDir) fi.kind = FileKind::Folder;
  else if (S_ISFIFO(st.st_mode)) fi.kind = FileKind::NamedPipe;
  else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) fi.kind = FileKind::Device;
  else if (S_ISSOCK(st.st_mode)) fi.kind = FileKind::Socket;
  return fi;
}

using detail::RenameNoReplace;
using detail::TempName;
using detail::WriteAllFd;

// Opens with the given flags, writes every byte, closes.
bool WriteWithFlags(std::string_view winPath, std::string_view bytes, int flags) {
  const std::string p = HostPath(winPath);
  if (p.empty()) return false;
  // The 0666 mode applies only when the file is created and is narrowed by the umask.
  int fd = ::open(p.c_str(), flags | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAllFd(fd, bytes);
  // A failed close counts as a failed write, since some write errors are only reported when the
  // file is closed.
  if (::close(fd) != 0) ok = false;
  return ok;
}

std::string TempNameBeside(const std::string& target) {
  auto slash = target.rfind('/');
  // Without a slash the temporary goes into ".": "/d/x.txt" gives "/d/.tmp.x.txt.<pid>.<n>", and
  // "x.txt" gives "./.tmp.x.txt.<pid>.<n>".
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash);
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return dir + "/" + TempName(base);
}

bool FinishAtomic(const std::string& tmp, const std::string& target, bool replace) {
  // The temporary is unlinked on failure so no hidden leftover stays beside the target.
  bool ok = replace ? (std::rename(tmp.c_str(), target.c_str()) == 0) : hostfs::Rename(tmp, target);
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

const char* KindPhrase(FileKind kind) {
  switch (kind) {
    case FileKind::Regular: return "a file";
    case FileKind::Folder: return "a folder";
    case FileKind::NamedPipe: return "a named pipe";
    case FileKind::Device: return "a device";
    case FileKind::Socket: return "a socket";
  }
  return "a file";
}

namespace hostfs {

bool Exists(const std::string& p) {
  if (p.empty()) return false;
  struct stat st{};
  // Only regular files count, and a name beginning with a dot is reported as absent, matching
  // DirEntry::hidden.
  if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  auto slash = p.rfind('/');
  const char first = p[slash == std::string::npos ? 0 : slash + 1];
  return first != '.';
}

std::optional<FileInfo> Stat(const std::string& p) {
  struct stat st{};
  if (p.empty() || ::stat(p.c_str(), &st) != 0) return std::nullopt;
  return FromStat(st);
}

bool Rename(const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return false;
  return RenameNoReplace(AT_FDCWD, from, AT_FDCWD, to);
}

bool CopyFile(const std::string& from, const std::string& to, bool replace) {
  // Opened without waiting: a named pipe would hold the caller until someone wrote to it.
  // CopyFromFd then takes a regular file only, which reads as usual once the flag is off.
  int in = ::open(from.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (in < 0) return false;
  if (const int fl = ::fcntl(in, F_GETFL); fl >= 0) (void)::fcntl(in, F_SETFL, fl & ~O_NONBLOCK);
  const bool ok = CopyFromFd(in, to, replace);
  ::close(in);
  return ok;
}

bool CopyFromFd(int in, const std::string& to, bool replace) {
  struct stat st{};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // An early exit for an existing target; the final no-replace rename still refuses a target made
  // in the meantime.
  if (!replace && ::access(to.c_str(), F_OK) == 0) return false;
  // Rewinds because the caller's descriptor may be at any offset.
  if (::lseek(in, 0, SEEK_SET) < 0) return false;
  const std::string tmp = TempNameBeside(to);
  // The temporary takes the source's permission bits, narrowed by the umask; O_EXCL makes an
  // existing name with the same temporary name fail.
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) return false;
  bool ok = true;
#ifdef __linux__
  off_t left = st.st_size;
  while (left > 0) {
    // Copies in the kernel until the length seen by fstat is done; a result of 0 or an error stops
    // it early.
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
    if (n <= 0) break;
    left -= n;
  }
  // E.g. a 10 MiB file where copy_file_range stops after 4 MiB leaves 6 MiB; the source is set to
  // offset 4 MiB and the read loop copies the rest. When everything was copied, the read loop
  // meets end of file at once.
  if (left > 0) {
    // copy_file_range is not available everywhere; finish with plain reads and writes.
    if (::lseek(in, st.st_size - left, SEEK_SET) < 0) ok = false;
  }
#endif
  if (ok) {
    // One MiB buffer held on the heap rather than the stack.
    std::string buf(1 << 20, '\0');
    for (;;) {
      ssize_t n = ::read(in, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) { ok = false; break; }
      if (n == 0) break;
      if (!WriteAllFd(out, std::string_view(buf.data(), static_cast<size_t>(n)))) { ok = false; break; }
    }
  }
  // A failed close discards the copy like a failed write.
  if (::close(out) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  return FinishAtomic(tmp, to, replace);
}

bool WriteAtomic(const std::string& p, std::string_view bytes, bool replace) {
  if (p.empty()) return false;
  const std::string tmp = TempNameBeside(p);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = WriteAllFd(fd, bytes);
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  return FinishAtomic(tmp, p, replace);
}

std::optional<std::vector<DirEntry>> List(const std::string& p) {
  DirectoryReader reader = DirectoryReader::OnHost(p);
  if (!reader.Ok()) return std::nullopt;
  std::vector<DirEntry> out;
  // Reads in steps of 4096 with info on, so every entry gets its size and times; the empty body
  // only repeats until Read reports the end.
  while (reader.Read(out, 4096, true)) {
  }
  return out;
}

}  // namespace hostfs

DirectoryReader::DirectoryReader(std::string_view winPath) {
  const std::string p = HostPath(winPath);
  // An empty host path leaves dir_ null, so Ok() is false.
  if (!p.empty()) dir_ = ::opendir(p.c_str());
}

DirectoryReader DirectoryReader::OnHost(const std::string& hostPath) {
  DirectoryReader r;
  r.dir_ = ::opendir(hostPath.c_str());
  return r;
}

// The source is nulled so that only one destructor closes the DIR*.
DirectoryReader::DirectoryReader(DirectoryReader&& o) noexcept : dir_(o.dir_) { o.dir_ = nullptr; }

DirectoryReader::~DirectoryReader() {
  if (dir_) ::closedir(static_cast<DIR*>(dir_));
}

bool DirectoryReader::Read(std::vector<DirEntry>& out, std::size_t max, bool info) {
  if (!dir_) return false;
  DIR* d = static_cast<DIR*>(dir_);
  const int dfd = ::dirfd(d);
  // n also counts the skipped "." and "..", and entries whose stat failed, so a call may append
  // fewer than max entries while more remain; only false means the end.
  for (std::size_t n = 0; n < max; ++n) {
    const dirent* e = ::readdir(d);
    // Entries appended earlier in this call stay in out.
    if (!e) return false;
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    DirEntry de;
    de.name = std::string(name);
    de.hidden = name[0] == '.';
    // Links and file systems that do not tell the type need a stat, following links as List does.
    if (info || (e->d_type != DT_DIR && e->d_type != DT_REG)) {
      struct stat st{};
      if (::fstatat(dfd, e->d_name, &st, 0) != 0) continue;  // dangling, or gone meanwhile
      const FileInfo fi = FromStat(st);
      de.isDir = fi.isDir;
      de.size = fi.size;
      de.mtimeSec = fi.mtimeSec;
      de.mtimeNsec = fi.mtimeNsec;
    } else {
      de.isDir = e->d_type == DT_DIR;
    }
    out.push_back(std::move(de));
  }
  return true;
}

// The name is resolved relative to the opened directory's descriptor, not by joining paths.
std::optional<FileInfo> DirectoryReader::StatEntry(const std::string& name) const {
  if (!dir_) return std::nullopt;
  struct stat st{};
  if (::fstatat(::dirfd(static_cast<DIR*>(dir_)), name.c_str(), &st, 0) != 0) return std::nullopt;
  return FromStat(st);
}

bool Exists(std::string_view winPath) { return hostfs::Exists(HostPath(winPath)); }

bool IsDirectory(std::string_view winPath) {
  auto fi = hostfs::Stat(HostPath(winPath));
  return fi && fi->isDir;
}

std::optional<FileInfo> Stat(std::string_view winPath) { return hostfs::Stat(HostPath(winPath)); }

bool Rename(std::string_view fromWin, std::string_view toWin) {
  return hostfs::Rename(HostPath(fromWin), HostPath(toWin));
}

bool Remove(std::string_view winPath) {
  const std::string p = HostPath(winPath);
  // unlink removes files but not directories; those go through RemoveDirectory, whose rmdir
  // removes only empty ones.
  return !p.empty() && ::unlink(p.c_str()) == 0;
}

bool RemoveDirectory(std::string_view winPath) {
  const std::string p = HostPath(winPath);
  return !p.empty() && ::rmdir(p.c_str()) == 0;
}

bool MakeDirectories(std::string_view winPath) {
  const std::string p = HostPath(winPath);
  if (p.empty()) return false;
  std::error_code ec;
  // Errors are ignored; success is judged by a directory standing at p afterwards, so a path that
  // already was one gives true.
  std::filesystem::create_directories(p, ec);
  return std::filesystem::is_directory(p, ec);
}

bool Append(std::string_view winPath, std::string_view bytes) {
  // Creates a missing file, and every write goes to the current end.
  return WriteWithFlags(winPath, bytes, O_WRONLY | O_APPEND | O_CREAT);
}

bool WriteWhole(std::string_view winPath, std::string_view bytes) {
  // Truncates then writes in place, so a reader may see the file empty or partly written.
  return WriteWithFlags(winPath, bytes, O_WRONLY | O_TRUNC | O_CREAT);
}

std::optional<std::string> ReadWhole(std::string_view winPath) {
  const std::string p = HostPath(winPath);
  if (p.empty()) return std::nullopt;
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string out;
  // 64 KiB on the stack; an interrupted read is retried.
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

bool WriteAtomic(std::string_view winPath, std::string_view bytes, bool replace) {
  return hostfs::WriteAtomic(HostPath(winPath), bytes, replace);
}

bool Copy(std::string_view fromWin, std::string_view toWin, bool replace) {
  return hostfs::CopyFile(HostPath(fromWin), HostPath(toWin), replace);
}

std::optional<std::vector<DirEntry>> List(std::string_view winPath) {
  const std::string p = HostPath(winPath);
  if (p.empty()) return std::nullopt;
  return hostfs::List(p);
}

namespace detail {

std::string TempName(std::string_view name) {
  static std::atomic<unsigned> counter{0};
  // The process id and a per-process atomic counter keep concurrent temporaries apart; the leading
  // dot hides them from Exists and marks them hidden in listings.
  return ".tmp." + std::string(name) + "." + std::to_string(::getpid()) + "." + std::to_string(counter++);
}

bool RenameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  // RENAME_NOREPLACE fails when the target exists; EINVAL or ENOSYS, meaning the kernel or file
  // system lacks it, fall through to the hard link.
  if (::syscall(SYS_renameat2, fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // File systems without no-replace rename: a hard link fails on an existing target too.
  if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) return false;
  ::unlinkat(fromDir, from.c_str(), 0);
  return true;
}

bool WriteAllFd(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // write may take fewer bytes than asked, so the pointer and count move by what it took.
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace detail

}  // namespace qor::host
