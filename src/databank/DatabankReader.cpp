#include "databank/DatabankReader.h"

#include "databank/FileProbe.h"
#include "host/FileSystem.h"
#include "host/Prefix.h"

#include <cstring>

namespace qor::databank {

std::optional<DatabankReader> DatabankReader::Open(const std::string& winPath) {
  const std::string h = FileProbe::HostPathOf(winPath);
  auto f = host::File::OpenHost(h, host::File::Mode::Read);
  if (!f && !h.empty()) {
    // The remembered mapping may be stale (the file now exists in another letter case).
    const std::string fresh = host::HostPath(winPath);
    if (fresh != h) f = host::File::OpenHost(fresh, host::File::Mode::Read);
  }
  if (!f) return std::nullopt;
  // Another computer may have written it moments ago: a network client that still held the
  // old length would end the reading there.
  host::RefreshAttributes(f->fd());
  return DatabankReader(std::move(*f));
}

std::optional<DatabankReader> DatabankReader::OpenHost(const std::string& hostPath) {
  auto f = host::File::OpenHost(hostPath, host::File::Mode::Read);
  if (!f) return std::nullopt;
  host::RefreshAttributes(f->fd());
  return DatabankReader(std::move(*f));
}

bool DatabankReader::Load() {
  lines_.emplace(file_);
  return lines_->ReadAhead();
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

}  // namespace qor::databank
