#include "databank/DatabankReader.h"

#include "databank/FileProbe.h"
#include "host/Prefix.h"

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
  std::size_t cap = static_cast<std::size_t>(file_.Size().value_or(0)) + 1;
  buf_.reset(new char[cap]);
  size_ = 0;
  pos_ = 0;
  for (;;) {
    if (size_ == cap) {
      // The file grew while it was read: keep reading into a larger buffer.
      std::unique_ptr<char[]> bigger(new char[cap * 2]);
      std::memcpy(bigger.get(), buf_.get(), size_);
      buf_ = std::move(bigger);
      cap *= 2;
    }
    std::int64_t n = file_.Read(buf_.get() + size_, static_cast<std::int64_t>(cap - size_));
    if (n < 0) return false;
    if (n == 0) return true;
    size_ += static_cast<std::size_t>(n);
  }
}

bool DatabankReader::Next(Line& line) {
  if (pos_ >= size_) return false;
  const char* base = buf_.get();
  const void* cr = std::memchr(base + pos_, '\r', size_ - pos_);
  line.start = static_cast<std::int64_t>(pos_);
  if (!cr) {
    line.text = std::string_view(base + pos_, size_ - pos_);
    line.hadEnding = false;
    pos_ = size_;
    return true;
  }
  const std::size_t at = static_cast<const char*>(cr) - base;
  line.text = std::string_view(base + pos_, at - pos_);
  line.hadEnding = true;
  pos_ = at + 1;
  if (pos_ < size_ && base[pos_] == '\n') ++pos_;
  return true;
}

bool DatabankReader::EndsWithLineEnd() const {
  if (size_ == 0) return true;
  const char last = buf_[size_ - 1];
  return last == '\n' || last == '\r';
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
