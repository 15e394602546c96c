#include "host/File.h"

#include "host/FdIo.h"
#include "host/Prefix.h"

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
  int fd = ::open(p.c_str(), flags, 0666);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  return File(fd, TakeNumber());
}

File::File(File&& o) noexcept : fd_(o.fd_), number_(o.number_) {
  o.fd_ = -1;
  o.number_ = 0;
}

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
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

std::int64_t File::Read(char* buf, std::int64_t n) {
  for (;;) {
    ssize_t r = ::read(fd_, buf, static_cast<size_t>(n));
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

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
  return n;
}

int File::OpenCount() {
  std::lock_guard lock(g_numbersMutex);
  return static_cast<int>(g_numbers.size());
}

LineReader::LineReader(File& file, std::size_t bufferSize) : file_(file), buf_(bufferSize, '\0') {}

bool LineReader::Fill() {
  if (eof_) return false;
  // Keep the unread tail, then read behind it; grow when one line outgrows the buffer.
  if (pos_ > 0) {
    std::memmove(buf_.data(), buf_.data() + pos_, end_ - pos_);
    consumed_ += static_cast<std::int64_t>(pos_);
    end_ -= pos_;
    pos_ = 0;
  }
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
  std::int64_t n = file_.Read(buf_.data() + end_, static_cast<std::int64_t>(buf_.size() - end_));
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  end_ += static_cast<size_t>(n);
  return true;
}

bool LineReader::Next(std::string& line) {
  size_t scanFrom = pos_;
  for (;;) {
    const char* base = buf_.data();
    const void* cr = std::memchr(base + scanFrom, '\r', end_ - scanFrom);
    if (cr) {
      size_t at = static_cast<const char*>(cr) - base;
      if (at + 1 < end_ || eof_) {
        lineStart_ = consumed_ + static_cast<std::int64_t>(pos_);
        line.assign(base + pos_, at - pos_);
        hadEnding_ = true;
        pos_ = at + 1;
        if (pos_ < end_ && buf_[pos_] == '\n') ++pos_;
        return true;
      }
      // CR is the last byte read: whether LF follows is not known yet.
      size_t rel = at - pos_;
      if (!Fill()) {
        lineStart_ = consumed_ + static_cast<std::int64_t>(pos_);
        line.assign(buf_.data() + pos_, rel);
        hadEnding_ = true;
        pos_ = pos_ + rel + 1;
        return true;
      }
      scanFrom = pos_ + rel;
      continue;
    }
    size_t rel = end_ - pos_;
    if (!Fill()) {
      if (pos_ >= end_) return false;
      lineStart_ = consumed_ + static_cast<std::int64_t>(pos_);
      line.assign(buf_.data() + pos_, end_ - pos_);
      hadEnding_ = false;
      pos_ = end_;
      return true;
    }
    scanFrom = pos_ + rel;
  }
}

}  // namespace qor::host
