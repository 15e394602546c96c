/*
 * Looks up and empties slots in the store's five round-robin caches. Every lookup returns null for
 * an empty stamp, so an unstamped file never matches any slot. Entry lookups compare the trimmed
 * path and key (and the value, for the write cache) exactly. Forget empties slots across all five
 * caches by upper-cased text.
 */
#include "databank/StoreCaches.h"

#include "host/Prefix.h"

namespace qor::databank {
namespace {

using host::Trim;

// A path that is empty or ends in a backslash names no file, so its slot never matches, even when
// the query path is the same.
bool UsablePath(std::string_view p) { return !p.empty() && p.back() != '\\'; }

// Only the field is trimmed and upper-cased; the text is compared as given, so text with
// lower-case letters matches nothing.
bool SameUpper(const std::string& field, const std::string& upperText) {
  return host::Upper(Trim(field)) == upperText;
}

}  // namespace

const StoreCaches::EntrySlot* StoreCaches::FindEntry(const RoundRobin<EntrySlot>& cache, const std::string& path,
                                                     const std::string& stamp, const std::string& key) const {
  if (stamp.empty()) return nullptr;
  const std::string_view p = Trim(path);
  const std::string_view k = Trim(key);
  return cache.Find([&](const EntrySlot& s) {
    const std::string_view sp = Trim(s.path);
    return UsablePath(sp) && sp == p && Trim(s.stamp) == stamp && Trim(s.key) == k;
  });
}

const StoreCaches::EntrySlot* StoreCaches::FindWritten(const std::string& path, const std::string& stamp,
                                                       const std::string& key, const std::string& value) const {
  if (stamp.empty()) return nullptr;
  const std::string_view p = Trim(path);
  const std::string_view k = Trim(key);
  const std::string_view v = Trim(value);
  return write.Find([&](const EntrySlot& s) {
    const std::string_view sp = Trim(s.path);
    return UsablePath(sp) && sp == p && Trim(s.stamp) == stamp && Trim(s.key) == k && Trim(s.value) == v;
  });
}

const StoreCaches::SerialSlot* StoreCaches::FindSerial(const std::string& name, const std::string& stamp,
                                                       const std::string& prefix) const {
  if (stamp.empty()) return nullptr;
  return serial.Find([&](const SerialSlot& s) { return s.name == name && s.stamp == stamp && s.prefix == prefix; });
}

const StoreCaches::LineCountSlot* StoreCaches::FindLineCount(const std::string& name, const std::string& stamp) const {
  if (stamp.empty()) return nullptr;
  return lineCount.Find([&](const LineCountSlot& s) { return s.name == name && s.stamp == stamp; });
}

const StoreCaches::LineSlot* StoreCaches::FindLine(const std::string& name, const std::string& stamp, int n) const {
  if (stamp.empty()) return nullptr;
  return line.Find([&](const LineSlot& s) { return s.name == name && s.stamp == stamp && s.line == n; });
}

// A slot goes if any one of its listed fields matches; for example, a path text drops read and
// write slots for that path, and a name text drops line, serial and line-count slots.
void StoreCaches::Forget(const std::string& t) {
  auto entry = [&](const EntrySlot& s) { return SameUpper(s.path, t) || SameUpper(s.key, t); };
  read.Forget(entry);
  write.Forget(entry);
  line.Forget([&](const LineSlot& s) { return SameUpper(s.name, t) || SameUpper(s.key, t); });
  serial.Forget([&](const SerialSlot& s) { return SameUpper(s.name, t) || SameUpper(s.prefix, t); });
  lineCount.Forget([&](const LineCountSlot& s) { return SameUpper(s.name, t); });
}

// Assigning a default-made object empties all five caches at once.
void StoreCaches::Clear() { *this = StoreCaches(); }

}  // namespace qor::databank
