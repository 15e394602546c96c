#include "databank/DatabankReader.h"

#include "databank/FileProbe.h"
#include "host/Prefix.h"

#include <algorithm>
#include <cstring>

namespace qor::db {

std::optional<DatabankReader> DatabankReader::Open(const std::string& winPath) {
  const std::string h = FileProbe::HostPathOf(winPath);
  auto f = host::File::OpenHost(h, host::File::Mode::Read);
  if (!f && !h.empty()) {
    // The remembered mapping may be stale (the file now exists in another letter case).
    const std::string fresh = host::HostPath(winPath);
    if (fresh != h) f = host::File::OpenHost(fresh, host::File::Mode::Read);
  }
  if (!f) return std::nullopt;
  return DatabankReader(std::move(*f));
}

std::optional<DatabankReader> DatabankReader::OpenHost(const std::string& hostPath) {
  auto f = host::File::OpenHost(hostPath, host::File::Mode::Read);
  if (!f) return std::nullopt;
  return DatabankReader(std::move(*f));
}

bool DatabankReader::Load() {
  // Small files, the usual databanks, come in one read; larger ones in blocks.
  constexpr std::int64_t kMinBlock = 4096, kMaxBlock = 1 << 16;
  cap_ = static_cast<std::size_t>(std::clamp<std::int64_t>(file_.Size().value_or(0) + 1, kMinBlock, kMaxBlock));
  buf_.reset(new char[cap_]);
  size_ = pos_ = 0;
  consumed_ = 0;
  eof_ = failed_ = false;
  Fill();
  return !failed_;
}

bool DatabankReader::Fill() {
  if (eof_) return false;
  // Keep the unread tail and read behind it; a line longer than the buffer makes it grow.
  if (pos_ > 0) {
    std::memmove(buf_.get(), buf_.get() + pos_, size_ - pos_);
    consumed_ += static_cast<std::int64_t>(pos_);
    size_ -= pos_;
    pos_ = 0;
  }
  if (size_ == cap_) {
    std::unique_ptr<char[]> bigger(new char[cap_ * 2]);
    std::memcpy(bigger.get(), buf_.get(), size_);
    buf_ = std::move(bigger);
    cap_ *= 2;
  }
  const std::int64_t n = file_.Read(buf_.get() + size_, static_cast<std::int64_t>(cap_ - size_));
  if (n <= 0) {
    failed_ = n < 0;
    eof_ = true;
    return false;
  }
  size_ += static_cast<std::size_t>(n);
  return true;
}

bool DatabankReader::Next(Line& line) {
  if (!buf_) return false;
  std::size_t scanFrom = pos_;
  for (;;) {
    const char* base = buf_.get();
    const void* cr = std::memchr(base + scanFrom, '\r', size_ - scanFrom);
    if (cr) {
      const std::size_t at = static_cast<const char*>(cr) - base;
      if (at + 1 < size_ || eof_) {
        line.start = consumed_ + static_cast<std::int64_t>(pos_);
        line.text = std::string_view(base + pos_, at - pos_);
        line.hadEnding = true;
        pos_ = at + 1;
        if (pos_ < size_ && base[pos_] == '\n') ++pos_;
        return true;
      }
      // The CR is the last byte held: whether LF follows is not known yet.
      const std::size_t rel = at - pos_;
      Fill();
      scanFrom = pos_ + rel;
      continue;
    }
    const std::size_t rel = size_ - pos_;
    if (!Fill()) {
      if (pos_ >= size_) return false;
      line.start = consumed_ + static_cast<std::int64_t>(pos_);
      line.text = std::string_view(buf_.get() + pos_, size_ - pos_);
      line.hadEnding = false;
      pos_ = size_;
      return true;
    }
    scanFrom = pos_ + rel;
  }
}

bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = host::Trim(line.substr(0, eq));
  value = host::Trim(line.substr(eq + 1));
  return true;
}

bool KeyIs(std::string_view line, std::string_view upperKey) {
  const void* eq = std::memchr(line.data(), '=', line.size());
  if (!eq) return false;
  std::string_view key = host::Trim(line.substr(0, static_cast<const char*>(eq) - line.data()));
  if (key.size() != upperKey.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i) {
    char c = key[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upperKey[i]) return false;
  }
  return true;
}

}  // namespace qor::db
