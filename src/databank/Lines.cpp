// Line access: the databank as numbered lines, for callers that need every entry.
#include "databank/Databank.h"
#include "databank/DatabankReader.h"
#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/Store.h"
#include "host/Numbers.h"
#include "host/Prefix.h"

namespace qor::databank {

int NumberOfLines(const std::string& name) {
  StoreGuard guard;
  const std::string path = ResolveDatabankPath(name);
  const FileProbe probe = path.empty() ? FileProbe{} : FileProbe::Of(path);
  // A missing or empty file counts 0 without being opened and without touching the cache.
  if (!probe.exists || probe.size == 0) return 0;
  const auto& st = Store::Get().state;
  auto& caches = Store::Get().caches;
  if (!st.noCache) {
    if (auto* slot = caches.FindLineCount(name, probe.stamp)) return slot->count;
  }
  auto reader = DatabankReader::Open(path);
  if (!reader) return 0;
  const int number = reader->number();
  // The stamp comes from the opened descriptor, not from the earlier probe. The cached count then
  // belongs to the bytes actually read, even if the file was replaced between probe and open.
  const std::string stamp = FileProbe::OfDescriptor(reader->fd()).stamp;
  reader->Load();
  int count = 0;
  bool lastEmpty = false;
  DatabankReader::Line l;
  while (reader->Next(l)) {
    ++count;
    lastEmpty = l.text.empty();
  }
  reader->Close();
  // A file that ends with an empty line does not count it.
  if (lastEmpty) --count;
  if (!st.noCache) caches.lineCount.Store({name, stamp, count});
  if (LogOn()) Log("Database " + name + " serial " + Serial(number) + "(number of lines) ==>> [" + std::to_string(count) + "]");
  return count;
}

LinePair QueryByLineNumber(const std::string& name, int n) {
  StoreGuard guard;
  if (n < 1) return {};  // lines are numbered from 1
  const std::string path = ResolveDatabankPath(name);
  if (path.empty() || path.back() == '\\') return {};
  const FileProbe probe = FileProbe::Of(path);
  if (!probe.exists || probe.size == 0) return {};
  const auto& st = Store::Get().state;
  auto& caches = Store::Get().caches;
  if (!st.noCache) {
    // A hit needs the same name, the current stamp and the same n, so any change to the file
    // misses.
    if (auto* slot = caches.FindLine(name, probe.stamp, n)) {
      if (LogOn())
        Log("Database " + name + " Query by linenumber [" + std::to_string(n) + "] ==>> DeCached [" + slot->key +
            " = " + slot->value + "]");
      return {slot->key, slot->value};
    }
  }
  auto reader = DatabankReader::Open(path);
  if (!reader) return {};
  const int number = reader->number();
  const std::string stamp = FileProbe::OfDescriptor(reader->fd()).stamp;
  reader->Load();
  LinePair pair;
  int read = 0;
  bool reached = false;
  bool lastEmpty = false;
  DatabankReader::Line l;
  while (reader->Next(l)) {
    lastEmpty = l.text.empty();
    // The loop stops at line n, so lastEmpty and read describe only the lines read up to there.
    if (++read < n) continue;
    reached = true;
    std::string_view k, v;
    // A line n without "=" leaves the pair empty, the same answer a line past the end gets.
    if (SplitEntry(l.text, k, v)) pair = {std::string(k), std::string(v)};
    break;
  }
  reader->Close();
  if (!st.noCache) {
    // Only a read that reached the end knows the number of lines (counted as NumberOfLines
    // counts them); a line without "=" in the middle says nothing about it.
    if (!reached) caches.lineCount.Store({name, stamp, lastEmpty ? read - 1 : read});
    caches.line.Store({name, stamp, n, pair.key, pair.value});
  }
  if (LogOn())
    Log("Database " + name + " serial " + Serial(number) + " QueryByLineNumber [" + std::to_string(n) + "] ==>> [" +
        pair.key + "=" + pair.value + "]");
  return pair;
}

std::vector<LinePair> AllLines(const std::string& name) {
  StoreGuard guard;
  std::vector<LinePair> lines;
  const std::string path = ResolveDatabankPath(name);
  // AllLines neither reads nor fills any cache, so each call reads the whole file once.
  if (path.empty() || path.back() == '\\') return lines;
  auto reader = DatabankReader::Open(path);
  if (!reader) return lines;
  const int number = reader->number();
  reader->Load();
  DatabankReader::Line l;
  bool lastEmpty = false;
  while (reader->Next(l)) {
    lastEmpty = l.text.empty();
    std::string_view k, v;
    if (SplitEntry(l.text, k, v)) lines.push_back({std::string(k), std::string(v)});
    else lines.emplace_back();
  }
  reader->Close();
  // As NumberOfLines counts: a file that ends with an empty line does not count it.
  if (lastEmpty && !lines.empty()) lines.pop_back();
  if (LogOn())
    Log("Database " + name + " serial " + Serial(number) + " AllLines ==>> [" + std::to_string(lines.size()) + "]");
  return lines;
}

std::string KeyPart(const std::string& line) {
  const auto eq = line.find('=');
  if (eq == std::string::npos) return {};
  return std::string(host::Trim(std::string_view(line).substr(0, eq)));
}

std::string ValuePart(const std::string& line) {
  const auto eq = line.find('=');
  // Unlike KeyPart and SplitEntry, a line without "=" is read as all value.
  if (eq == std::string::npos) return std::string(host::Trim(line));
  return std::string(host::Trim(std::string_view(line).substr(eq + 1)));
}

long long NumberFromName(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) >= 'A') ++i;
  return host::RoundHalfEven(host::LeadingNumber(std::string_view(text).substr(i)));
}

}  // namespace qor::databank
