/*
 * Opens files through POSIX descriptors and gives each open File the lowest number free in one
 * mutex-guarded set. The number is taken on a successful open and released by Close, so numbers
 * are reused as files close. Moving a File hands over its descriptor and number together.
 * LineReader reads lines straight from a File's descriptor into one buffer, which it compacts and
 * doubles as needed.
 */
#include "host/File.h"

#include "host/FdIo.h"
#include "host/Prefix.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace qor::host {
namespace {

std::mutex g_numbersMutex;
std::set<int> g_numbers;

int TakeNumber() {
  std::lock_guard lock(g_numbersMutex);
  int n = 1;
  // The set is ordered, so the first gap is the answer: {1, 2, 4} gives 3, and an empty set gives
  // 1.
  for (int used : g_numbers) {
    if (used != n) break;
    ++n;
  }
  g_numbers.insert(n);
  return n;
}

void ReleaseNumber(int n) {
  std::lock_guard lock(g_numbersMutex);
  g_numbers.erase(n);
}

}  // namespace

std::optional<File> File::Open(std::string_view winPath, Mode mode) {
  return OpenHost(HostPath(winPath), mode);
}

std::optional<File> File::OpenHost(const std::string& p, Mode mode) {
  if (p.empty()) return std::nullopt;
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::Read: flags |= O_RDONLY; break;
    case Mode::Append: flags |= O_WRONLY | O_APPEND | O_CREAT; break;
    case Mode::ReadWrite: flags |= O_RDWR; break;
    case Mode::Create: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case Mode::ReadAppend: flags |= O_RDWR | O_APPEND | O_CREAT; break;
  }
  // 0666 is the mode of a newly created file, before the process umask applies.
  int fd = ::open(p.c_str(), flags, 0666);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  // Opening a folder read-only succeeds, so a folder is caught here and refused.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return File(fd, TakeNumber());
}

File::File(File&& o) noexcept : fd_(o.fd_), number_(o.number_) {
  // The source keeps neither descriptor nor number, so its destructor releases nothing.
  o.fd_ = -1;
  o.number_ = 0;
}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    // The old descriptor and number are given up before the source's are taken over.
    Close();
    fd_ = o.fd_;
    number_ = o.number_;
    o.fd_ = -1;
    o.number_ = 0;
  }
  return *this;
}

File::~File() { Close(); }

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (number_ > 0) {
    ReleaseNumber(number_);
    number_ = 0;
  }
}

std::int64_t File::Read(char* buf, std::int64_t n) { return detail::ReadSomeFd(fd_, buf, n); }

namespace detail {

std::int64_t ReadSomeFd(int fd, char* buf, std::int64_t n) {
  for (;;) {
    const ssize_t r = ::read(fd, buf, static_cast<size_t>(n));
    // An interrupted read is retried; any other failure comes back as -1.
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

}  // namespace detail

std::int64_t File::ReadAt(char* buf, std::int64_t n, std::int64_t offset) {
  for (;;) {
    ssize_t r = ::pread(fd_, buf, static_cast<size_t>(n), offset);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

bool File::Write(std::string_view bytes) { return detail::WriteAllFd(fd_, bytes); }

bool File::WriteAt(std::string_view bytes, std::int64_t offset) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // After a short write, the rest continues at the advanced offset.
    ssize_t n = ::pwrite(fd_, p, left, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    offset += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::optional<std::int64_t> File::Size() const {
  struct stat st{};
  if (::fstat(fd_, &st) != 0) return std::nullopt;
  return st.st_size;
}

int File::PeekNextNumber() {
  std::lock_guard lock(g_numbersMutex);
  int n = 1;
  for (int used : g_numbers) {
    if (used != n) break;
    ++n;
  }
  // The same scan as TakeNumber, but without inserting, so another thread may take the number
  // first.
  return n;
}

int File::OpenCount() {
  std::lock_guard lock(g_numbersMutex);
  return static_cast<int>(g_numbers.size());
}

LineReader::LineReader(File& file, std::size_t bufferSize) : fd_(file.fd()) {
  if (bufferSize == 0) {
    constexpr std::int64_t kMinBlock = 4096, kMaxBlock = 1 << 16;
    // A 10000-byte file gives 10001, an empty or unsized one 4096, and a 1 MB one 65536. The extra
    // byte lets a file with no CR fit without filling the buffer, which Fill would otherwise
    // double just to find the end.
    bufferSize = static_cast<std::size_t>(std::clamp<std::int64_t>(file.Size().value_or(0) + 1, kMinBlock, kMaxBlock));
  }
  cap_ = bufferSize;
}

bool LineReader::ReadAhead() {
  if (size_ == 0) Fill();
  return !failed_;
}

bool LineReader::Fill() {
  if (eof_) return false;
  if (!buf_) buf_.reset(new char[cap_]);
  // Keep the unread tail and read behind it; a line longer than the buffer makes it grow.
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, size_ - pos_);
    // consumed_ grows by the bytes dropped, so consumed_ + pos_ stays the file offset of the next
    // unread byte.
    consumed_ += static_cast<std::int64_t>(pos_);
    size_ -= pos_;
    pos_ = 0;
  }
  // A buffer still full after compaction holds a single unread line, and doubling gives the next
  // read room.
  if (size_ == cap_) {
    std::unique_ptr<char[]> bigger(new char[cap_ * 2]);
    std::memcpy(bigger.get(), buf_.get(), size_);
    buf_ = std::move(bigger);
    cap_ *= 2;
  }
  const std::int64_t n = detail::ReadSomeFd(fd_, buf_.get() + size_, static_cast<std::int64_t>(cap_ - size_));
  if (n <= 0) {
    // Both the end and an error stop further reads; only an error marks the reader failed.
    failed_ = n < 0;
    eof_ = true;
    return false;
  }
  size_ += static_cast<std::size_t>(n);
  return true;
}

bool LineReader::Next(Line& line) {
  if (!buf_ && !Fill()) return false;
  std::size_t scanFrom = pos_;
  for (;;) {
    const char* base = buf_.get();
    const void* cr = std::memchr(base + scanFrom, '\r', size_ - scanFrom);
    if (cr) {
      const std::size_t at = static_cast<const char*>(cr) - base;
      // "AB\r\nC" gives "AB" at offset 0 with an ending, then "C" at offset 4 without one.
      if (at + 1 < size_ || eof_) {
        line.start = lineStart_ = consumed_ + static_cast<std::int64_t>(pos_);
        line.text = std::string_view(base + pos_, at - pos_);
        line.hadEnding = hadEnding_ = true;
        pos_ = at + 1;
        if (pos_ < size_ && base[pos_] == '\n') ++pos_;
        return true;
      }
      // The CR is the last byte held: whether LF follows is not known yet.
      const std::size_t rel = at - pos_;
      Fill();
      // Fill moves the tail to the buffer's front, so the scan resumes at the same place relative
      // to the line.
      scanFrom = pos_ + rel;
      continue;
    }
    const std::size_t rel = size_ - pos_;
    if (!Fill()) {
      if (pos_ >= size_) return false;
      line.start = lineStart_ = consumed_ + static_cast<std::int64_t>(pos_);
      line.text = std::string_view(buf_.get() + pos_, size_ - pos_);
      line.hadEnding = hadEnding_ = false;
      pos_ = size_;
      return true;
    }
    scanFrom = pos_ + rel;
  }
}

bool LineReader::Next(std::string& line) {
  Line l;
  if (!Next(l)) return false;
  // The text is copied because the view dies at the next call.
  line.assign(l.text);
  return true;
}

}  // namespace qor::host
