#include "databank/EntryAppend.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::db {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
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

}  // namespace

AppendOutcome AppendLines(const std::string& winPath, std::string_view lines) {
  AppendOutcome out;
  const std::string h = FileProbe::HostPathOf(winPath);
  if (h.empty()) return out;
  int fd = ::open(h.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return out;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return out;
  }
  std::string bytes;
  std::string_view toWrite = lines;
  if (st.st_size > 0) {
    char last = 0;
    if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n' && last != '\r') {
      bytes.reserve(lines.size() + 2);
      bytes += "\r\n";
      bytes += lines;
      toWrite = bytes;
    }
  }
  out.ok = WriteAll(fd, toWrite);
  out.after = FileProbe::OfDescriptor(fd);
  out.stillAtPath = StillAtPath(winPath, out.after);
  ::close(fd);
  return out;
}

bool StillAtPath(const std::string& winPath, const FileProbe& written) {
  FileProbe now = FileProbe::Of(winPath);
  return now.exists && now.dev == written.dev && now.ino == written.ino;
}

}  // namespace qor::db
