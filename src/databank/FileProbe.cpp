/*
 * Probes a databank file, by Windows path or by open descriptor, with one stat that yields
 * existence, size, device, inode and a stamp. Of and HostPathOf share the store's ProbeCache,
 * which maps each Windows path to its host path. That map is emptied whenever host::PrefixDir
 * changes, and again once it holds more than 256 names. Of trusts a remembered host path only if
 * stat succeeds there. Otherwise it maps the name again and remembers the result, even an empty
 * one.
 */
#include "databank/FileProbe.h"

#include "databank/Store.h"
#include "host/Prefix.h"

#include <cstdio>
#include <sys/stat.h>

namespace qor::databank {
namespace {

ProbeCache& Cache() { return Store::Get().probes; }

std::string StampOf(const struct stat& st) {
  char b[64];
  // Both the time and the length are in the stamp, so a change to either makes a new stamp. For
  // example, 1700000000 s plus 5 ns with 42 bytes gives "1700000000.000000005 42".
  std::snprintf(b, sizeof b, "%lld.%09ld %lld", static_cast<long long>(st.st_mtim.tv_sec),
                static_cast<long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_size));
  return b;
}

void Fill(FileProbe& p, const struct stat& st, bool hiddenName) {
  // Directories, FIFOs, devices and names starting with a dot leave size, dev, ino and stamp at
  // their zero or empty defaults.
  p.exists = S_ISREG(st.st_mode) && !hiddenName;
  if (!p.exists) return;
  p.size = st.st_size;
  p.dev = st.st_dev;
  p.ino = st.st_ino;
  p.stamp = StampOf(st);
}

bool HiddenName(const std::string& hostPath) {
  auto slash = hostPath.rfind('/');
  return hostPath[slash == std::string::npos ? 0 : slash + 1] == '.';
}

}  // namespace

std::string FileProbe::HostPathOf(const std::string& winPath) {
  auto& c = Cache();
  const std::string& prefix = host::PrefixDir();
  if (c.prefix != prefix) {
    c.map.clear();
    c.prefix = prefix;
  }
  auto it = c.map.find(winPath);
  if (it != c.map.end()) return it->second;
  std::string h = host::HostPath(winPath);
  // Clearing the whole map, rather than evicting single names, keeps its size bounded at the cost
  // of fresh mappings afterwards.
  if (c.map.size() > 256) c.map.clear();
  c.map.emplace(winPath, h);
  return h;
}

FileProbe FileProbe::Of(const std::string& winPath) {
  FileProbe p;
  if (winPath.empty()) return p;
  auto& c = Cache();
  const std::string& prefix = host::PrefixDir();
  if (c.prefix != prefix) {
    c.map.clear();
    c.prefix = prefix;
  }
  struct stat st{};
  auto it = c.map.find(winPath);
  if (it != c.map.end() && !it->second.empty() && ::stat(it->second.c_str(), &st) == 0) {
    p.hostPath = it->second;
  } else {
    // Not there under the remembered spelling: map again (the file may have appeared in
    // another letter case, or the folder may have changed).
    p.hostPath = host::HostPath(winPath);
    if (c.map.size() > 256) c.map.clear();
    c.map[winPath] = p.hostPath;
    if (p.hostPath.empty() || ::stat(p.hostPath.c_str(), &st) != 0) return p;
  }
  Fill(p, st, HiddenName(p.hostPath));
  return p;
}

FileProbe FileProbe::OfDescriptor(int fd) {
  FileProbe p;
  struct stat st{};
  // A descriptor has no name here, so it is never treated as hidden.
  if (fd >= 0 && ::fstat(fd, &st) == 0) Fill(p, st, false);
  return p;
}

}  // namespace qor::databank
