#include "host/FileSystem.h"

#include "host/Clock.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#ifdef __linux__
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#endif

namespace qor::host {
namespace {

#ifdef __linux__
enum class Kind { Local, Nfs, Smb, Fuse, Other, Unknown };

Kind KindOf(const std::string& hostPath) {
  struct statfs fs{};
  if (::statfs(hostPath.c_str(), &fs) != 0) return Kind::Unknown;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0x794C7630:  // overlayfs
    case 0x2FC12FC1:  // zfs
      return Kind::Local;
    case 0x6969:
      return Kind::Nfs;
    case 0xFF534D42:  // cifs
    case 0xFE534D42:  // smb2
    case 0x517B:      // smb
      return Kind::Smb;
    case 0x65735546:
      return Kind::Fuse;
    default:
      return Kind::Other;
  }
}
#endif

}  // namespace

bool IsLocalFileSystem(const std::string& hostPath) {
#ifdef __linux__
  return KindOf(hostPath) == Kind::Local;
#else
  (void)hostPath;
  return false;
#endif
}

bool IsRemoteFileSystem(const std::string& hostPath) {
#ifdef __linux__
  const Kind k = KindOf(hostPath);
  return k != Kind::Local && k != Kind::Unknown;
#else
  (void)hostPath;
  return false;
#endif
}

std::string FileSystemKind(const std::string& hostPath) {
#ifdef __linux__
  switch (KindOf(hostPath)) {
    case Kind::Local: return "local";
    case Kind::Nfs: return "NFS";
    case Kind::Smb: return "SMB";
    case Kind::Fuse: return "FUSE";
    case Kind::Other: return "network or other";
    case Kind::Unknown: break;
  }
#endif
  (void)hostPath;
  return "unknown";
}

MountInfo MountOf(const std::string& hostPath) {
  MountInfo found;
#ifdef __linux__
  char resolved[PATH_MAX];
  if (!::realpath(hostPath.c_str(), resolved)) return found;
  const std::string path = resolved;
  std::ifstream in("/proc/self/mountinfo");
  std::size_t best = 0;
  // id parent major:minor root mountpoint options [optional...] - type source superoptions
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string id, parent, dev, root, point, options;
    if (!(f >> id >> parent >> dev >> root >> point >> options)) continue;
    std::string word;
    while (f >> word && word != "-") {
    }
    std::string type, source, super;
    if (!(f >> type >> source >> super)) continue;
    const bool under = point == "/" || path == point || path.rfind(point + "/", 0) == 0;
    if (!under || point.size() < best) continue;
    best = point.size();
    found = {type, options + "," + super};
  }
#else
  (void)hostPath;
#endif
  return found;
}

void RefreshListing(const std::string& hostDir, const std::string& tag) {
  if (hostDir.empty()) return;
  {
    // Readers poll many times a second; the file server gets a few of these round trips per
    // folder and second, and a folder of this machine's own costs only the look at its kind.
    struct Look {
      double at = 0;
      bool remote = false;
    };
    static std::mutex m;
    static std::map<std::string, Look> lookedAt;
    const double now = MonotonicSeconds();
    std::lock_guard lock(m);
    if (lookedAt.size() > 256) lookedAt.clear();  // folders of jobs long gone
    auto [it, added] = lookedAt.try_emplace(hostDir, Look{now, false});
    if (added) it->second.remote = IsRemoteFileSystem(hostDir);
    else if (!it->second.remote || now - it->second.at < 0.2) return;
    it->second.at = now;
    if (!it->second.remote) return;
  }
  // Named as the small temporaries of atomic writes are, which the spool sweeps take should a
  // program be killed in between.
  const std::string name = hostDir + "/.tmp.look." + tag + "." + std::to_string(::getpid());
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::close(fd);
  (void)::unlink(name.c_str());
}

void RefreshAttributes(int fd) {
#if defined(__linux__) && defined(AT_STATX_FORCE_SYNC)
  struct statx sx{};
  (void)::statx(fd, "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_SIZE | STATX_MTIME, &sx);
#else
  (void)fd;
#endif
}

}  // namespace qor::host
