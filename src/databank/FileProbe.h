#pragma once
// One look at a databank file: whether it exists (an ordinary, non-hidden file), its length
// and its stamp. This is the only validity check of every cache, so it costs one stat.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <unordered_map>

namespace qor::databank {

// The host path each Windows path maps to, for the computer (prefix) the mappings belong to.
// Part of the one Store object (Store.h).
struct ProbeCache {
  std::string prefix;
  std::unordered_map<std::string, std::string> map;
};

class FileProbe {
 public:
  // Probes the Windows path; remembers the host path each name maps to, so that the common
  // case (the file is still where it was) needs no path resolution.
  static FileProbe Of(const std::string& winPath);
  // Probes an open file (fstat): the stamp of exactly the bytes that descriptor reads.
  static FileProbe OfDescriptor(int fd);
  // Host path the Windows path maps to (cached like Of).
  static std::string HostPathOf(const std::string& winPath);

  bool exists = false;
  std::int64_t size = 0;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string hostPath;
  // Modification time to the nanosecond, a blank, the length: "1700000000.123456789 42".
  // Empty when the file does not exist; an empty stamp never matches a cache slot.
  std::string stamp;
};

}  // namespace qor::databank
