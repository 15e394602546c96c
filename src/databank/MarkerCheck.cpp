// The local browser's question "is this file a databank?", asked of every file without a dot
// in a listed directory (a system folder holds thousands of binaries): read-only, bounded,
// and safe for any kind of file.
#include "databank/Databank.h"
#include "databank/DatabankReader.h"
#include "host/Prefix.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::databank {
namespace {

constexpr std::size_t kBlock = 1 << 16;
// A databank whose marker lies further in than this is not worth a listing's time.
constexpr std::size_t kMaxScan = std::size_t{4} << 20;

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// What the first "INTERNAL FLAG" entry of one line says: -1 no such entry, 0 empty, 1 set.
int Marker(std::string_view line) {
  static const std::string kUpper = "INTERNAL FLAG";
  if (!KeyIs(line, kUpper)) return -1;
  std::string_view k, v;
  SplitEntry(line, k, v);
  return v.empty() ? 0 : 1;
}

}  // namespace

bool IsMarkedDatabank(const std::string& winPath) {
  const std::string hostPath = host::HostPath(winPath);
  if (hostPath.empty()) return false;
  const auto slash = hostPath.rfind('/');
  if (hostPath[slash == std::string::npos ? 0 : slash + 1] == '.') return false;  // hidden: absent
  // Never wait on a FIFO or a device: open without blocking, then insist on a regular file.
  Fd f;
  f.fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (f.fd < 0) return false;
  struct stat st{};
  if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;

  std::unique_ptr<char[]> buf(new char[kBlock]);
  std::string pending;  // a line that runs on past the block read so far
  bool pendingCr = false;
  std::size_t total = 0;
  for (;;) {
    ssize_t n = ::read(f.fd, buf.get(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    const std::string_view block(buf.get(), static_cast<std::size_t>(n));
    // A NUL byte: not a text file, whatever else it holds.
    if (std::memchr(block.data(), '\0', block.size())) return false;
    // A databank is entry lines: a first block without a single "=" is some other text.
    if (total == 0 && block.find('=') == std::string_view::npos) return false;
    total += block.size();
    std::size_t pos = 0;
    if (pendingCr && !block.empty() && block[0] == '\n') pos = 1;
    pendingCr = false;
    while (pos < block.size()) {
      const auto cr = block.find('\r', pos);
      if (cr == std::string_view::npos) {
        pending.append(block.substr(pos));
        break;
      }
      std::string_view line = block.substr(pos, cr - pos);
      if (!pending.empty()) {
        pending.append(line);
        line = pending;
      }
      const int m = Marker(line);
      if (m >= 0) return m == 1;
      pending.clear();
      pos = cr + 1;
      if (pos < block.size() && block[pos] == '\n') ++pos;
      else if (pos == block.size()) pendingCr = true;
    }
    if (total >= kMaxScan || pending.size() > kBlock) return false;
  }
  return !pending.empty() && Marker(pending) == 1;
}

}  // namespace qor::databank
