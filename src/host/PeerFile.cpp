#include "host/PeerFile.h"

#include "host/FileSystem.h"
#include "host/PeerFolder.h"

#include "host/FdIo.h"
#include "host/Prefix.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qor::host {
namespace {

constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

PeerFile::Status StatusOfFailedOpen(int dirFd, const char* name, int err) {
  if (err == ENOENT) return PeerFile::Status::Missing;
  struct stat st{};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) return PeerFile::Status::Link;
    if (!S_ISREG(st.st_mode)) return PeerFile::Status::NotRegular;
  }
  return PeerFile::Status::Unreadable;
}

// The components of rel ("a/b/c"), empty ones skipped.
std::vector<std::string> Components(std::string_view rel) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i <= rel.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string_view::npos) j = rel.size();
    if (j > i) out.emplace_back(rel.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The part of hostPath below hostRoot, or nullopt when it does not lie below it.
std::optional<std::string> Below(const std::string& hostRoot, const std::string& hostPath) {
  if (hostRoot.empty() || hostPath.size() <= hostRoot.size() + 1) return std::nullopt;
  if (hostPath.compare(0, hostRoot.size(), hostRoot) != 0 || hostPath[hostRoot.size()] != '/') return std::nullopt;
  return hostPath.substr(hostRoot.size() + 1);
}

std::string WithoutTrailingSlashes(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

}  // namespace

namespace {

// Opens the folder hostRoot + "/" + parts (all of them), the root following links as usual and
// every folder below it without; -1 and status when it cannot.
int OpenFolderBelow(const std::string& hostRoot, const std::vector<std::string>& parts, PeerFile::Status& status) {
  int dirFd = ::open(hostRoot.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) {
    status = errno == ENOENT ? PeerFile::Status::Missing : PeerFile::Status::Unreadable;
    return -1;
  }
  for (const auto& part : parts) {
    const int next = ::openat(dirFd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const PeerFile::Status s = StatusOfFailedOpen(dirFd, part.c_str(), errno);
      ::close(dirFd);
      status = s == PeerFile::Status::NotRegular ? PeerFile::Status::Missing : s;
      return -1;
    }
    ::close(dirFd);
    dirFd = next;
  }
  status = PeerFile::Status::Ok;
  return dirFd;
}

}  // namespace

PeerFile PeerFile::Open(std::string_view winPath, std::string_view root) {
  const std::string target = HostPath(winPath);
  if (target.empty()) return PeerFile(Status::Missing, -1);
  const std::string hostRoot = root.empty() ? std::string{} : WithoutTrailingSlashes(HostPath(root));
  const auto rel = root.empty() ? std::nullopt : Below(hostRoot, target);
  if (!rel) return OpenIn(AT_FDCWD, target);
  // The root is this computer's own (a drive's folder); below it every folder is opened
  // without following a link, so a peer's link can redirect nothing.
  std::vector<std::string> parts = Components(*rel);
  if (parts.empty()) return PeerFile(Status::NotRegular, -1);
  const std::string last = std::move(parts.back());
  parts.pop_back();
  Status status = Status::Ok;
  const int dirFd = OpenFolderBelow(hostRoot, parts, status);
  if (dirFd < 0) return PeerFile(status, -1);
  PeerFile file = OpenIn(dirFd, last);
  ::close(dirFd);
  return file;
}

PeerFile PeerFile::OpenFollowingLinks(std::string_view winPath) {
  const std::string target = HostPath(winPath);
  if (target.empty()) return PeerFile(Status::Missing, -1);
  return OpenIn(AT_FDCWD, target, true);
}

PeerFile PeerFile::OpenIn(int dirFd, const std::string& name, bool followLink) {
  const int fd = ::openat(dirFd, name.c_str(), followLink ? (kOpenFlags & ~O_NOFOLLOW) | O_NOCTTY : kOpenFlags);
  if (fd < 0) {
    const int err = errno;
    Status status = StatusOfFailedOpen(dirFd, name.c_str(), err);
    if (status == Status::Unreadable && err == ELOOP) status = Status::Link;
    return PeerFile(status, -1);
  }
  // Another computer may have replaced it by a longer one moments ago: a network client that
  // still holds the old length would cut the new content short.
  RefreshAttributes(fd);
  struct stat st{};
  Status status = Status::Ok;
  if (::fstat(fd, &st) != 0) status = Status::Unreadable;
  else if (!S_ISREG(st.st_mode)) status = Status::NotRegular;
  if (status != Status::Ok) {
    ::close(fd);
    return PeerFile(status, -1);
  }
  // A regular file never waits; reads should simply block as usual.
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  PeerFile file(Status::Ok, fd);
  file.size_ = st.st_size;
  return file;
}

PeerFolder PeerFolder::Open(std::string_view winPath, std::string_view root) {
  const std::string hostRoot = WithoutTrailingSlashes(HostPath(root));
  const std::string hostDir = WithoutTrailingSlashes(HostPath(winPath));
  if (hostRoot.empty() || hostDir.empty()) return PeerFolder(PeerFile::Status::Missing, -1);
  std::vector<std::string> parts;
  if (hostDir != hostRoot) {
    const auto rel = Below(hostRoot, hostDir);
    if (!rel) return PeerFolder(PeerFile::Status::NotRegular, -1);
    parts = Components(*rel);
  }
  PeerFile::Status status = PeerFile::Status::Ok;
  const int fd = OpenFolderBelow(hostRoot, parts, status);
  return PeerFolder(status, fd);
}

std::vector<std::string> PeerFolder::Items() const {
  std::vector<std::string> out;
  if (fd() < 0) return out;
  // Whether an entry is a folder: the listing tells, except for a link, or on a file system
  // that does not say; those are looked at where they lead.
  const auto take = [&](const char* name, unsigned char type) {
    if (name[0] == '.' || name[0] == '\0') return;
    bool folder = type == DT_DIR;
    if (type == DT_LNK || type == DT_UNKNOWN) {
      struct stat st{};
      if (::fstatat(fd(), name, &st, 0) != 0) return;  // dangling, or gone meanwhile
      folder = S_ISDIR(st.st_mode);
    }
    if (!folder) out.emplace_back(name);
  };
#ifdef __linux__
  // Read straight from the held descriptor: its position matters to nothing else it does.
  if (::lseek(fd(), 0, SEEK_SET) != 0) return out;
  alignas(dirent64) char buf[32768];
  for (;;) {
    const ssize_t n = ::getdents64(fd(), buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + at);
      at += e->d_reclen;
      take(e->d_name, e->d_type);
    }
  }
#else
  const int listFd = ::openat(fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return out;
  DIR* d = ::fdopendir(listFd);
  if (!d) {
    ::close(listFd);
    return out;
  }
  while (const dirent* e = ::readdir(d)) take(e->d_name, e->d_type);
  ::closedir(d);
#endif
  std::sort(out.begin(), out.end());
  return out;
}

PeerFile PeerFolder::OpenItem(const std::string& name) const {
  if (fd() < 0) return PeerFile(PeerFile::Status::Missing, -1);
  return PeerFile::OpenIn(fd(), name);
}

bool PeerFolder::Remove(const std::string& name) const {
  return fd() >= 0 && (::unlinkat(fd(), name.c_str(), 0) == 0 || errno == ENOENT);
}

bool PeerFolder::Put(const std::string& name, std::string_view bytes, const PeerFolder* staging) const {
  if (fd() < 0 || name.empty()) return false;
  for (const int stage : {staging && staging->fd() >= 0 ? staging->fd() : -1, fd()}) {
    if (stage < 0) continue;
    const std::string tmp = detail::TempName(name);
    const int out = ::openat(stage, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0) continue;
    bool ok = detail::WriteAllFd(out, bytes);
    if (::close(out) != 0) ok = false;
    if (ok && detail::RenameNoReplace(stage, tmp, fd(), name)) return true;
    const int err = errno;
    ::unlinkat(stage, tmp.c_str(), 0);
    // Only a staging folder on another file system is worth a second try beside the place.
    if (!ok || stage == fd() || err != EXDEV) return false;
  }
  return false;
}

std::string PeerFile::Problem() const {
  switch (status_) {
    case Status::Ok: return "is fine";
    case Status::Missing: return "is missing";
    case Status::Link: return "is a link, or lies behind one";
    case Status::NotRegular: return "is not a regular file";
    case Status::TooLarge: return "is larger than " + std::to_string(kMaxPeerItemBytes) + " bytes";
    case Status::Unreadable: return "cannot be read";
  }
  return "cannot be read";
}

std::optional<std::string> PeerFile::ReadAll(std::int64_t maxBytes) {
  if (fd() < 0) return std::nullopt;
  // Every open file had its size looked at when it was opened.
  if (size_ > maxBytes) {
    status_ = Status::TooLarge;
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    const std::int64_t n = detail::ReadSomeFd(fd(), buf, sizeof buf);
    if (n < 0) {
      status_ = Status::Unreadable;
      return std::nullopt;
    }
    if (n == 0) break;
    if (static_cast<std::int64_t>(out.size()) + n > maxBytes) {
      // It grew while being read.
      status_ = Status::TooLarge;
      return std::nullopt;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

bool SetAside(std::string_view winPath) {
  const std::string p = HostPath(winPath);
  if (p.empty()) return false;
  const auto slash = p.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : p.substr(0, slash);
  const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string aside = dir + "/.set-aside." + name + (attempt ? "." + std::to_string(attempt) : "");
    struct stat st{};
    if (::lstat(aside.c_str(), &st) == 0) continue;
    return std::rename(p.c_str(), aside.c_str()) == 0;
  }
  return false;
}

EntryKind KindOf(std::string_view winPath) {
  const std::string p = HostPath(winPath);
  struct stat st{};
  if (p.empty() || ::lstat(WithoutTrailingSlashes(p).c_str(), &st) != 0) return EntryKind::Missing;
  if (S_ISLNK(st.st_mode)) return EntryKind::Link;
  if (S_ISREG(st.st_mode)) return EntryKind::File;
  if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
  return EntryKind::Other;
}

bool IsBelow(std::string_view root, std::string_view winPath) {
  return Below(WithoutTrailingSlashes(HostPath(root)), WithoutTrailingSlashes(HostPath(winPath))).has_value();
}

bool NoLinkBelow(std::string_view root, std::string_view winPath) {
  const std::string hostRoot = WithoutTrailingSlashes(HostPath(root));
  const auto rel = Below(hostRoot, WithoutTrailingSlashes(HostPath(winPath)));
  if (!rel) return false;
  std::string cur = hostRoot;
  for (const auto& c : Components(*rel)) {
    cur += '/';
    cur += c;
    struct stat st{};
    if (::lstat(cur.c_str(), &st) != 0) return true;
    if (S_ISLNK(st.st_mode)) return false;
  }
  return true;
}

bool ResolvesInsideADrive(std::string_view winPath) {
  if (winPath.size() < 2 || winPath[1] != ':' || HostPath(winPath).empty()) return false;
  // From the drive's own folder down, no link is followed: one placed on the way (by a user, a
  // program, or a peer through the share) would lead anywhere on the host.
  const std::string drive = std::string(winPath.substr(0, 2)) + "\\";
  return WithoutTrailingSlashes(HostPath(winPath)) == WithoutTrailingSlashes(HostPath(drive)) ||
         NoLinkBelow(drive, winPath);
}

std::string LogPrefix(std::string_view text, std::size_t maxChars) {
  std::string out = Printable(text.substr(0, maxChars));
  if (text.size() > maxChars) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace qor::host
