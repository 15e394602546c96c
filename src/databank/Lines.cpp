// Line access: the databank as numbered lines, for callers that need every entry.
#include "databank/Databank.h"
#include "databank/DatabankReader.h"
#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/Store.h"
#include "host/Prefix.h"

namespace qor::db {

int NumberOfLines(const std::string& name) {
  StoreGuard guard;
  const std::string path = ResolveDatabankPath(name);
  const FileProbe probe = path.empty() ? FileProbe{} : FileProbe::Of(path);
  if (!probe.exists || probe.size == 0) return 0;
  const auto& st = Store::Get().state;
  auto& caches = Store::Get().caches;
  if (!st.noCache) {
    if (auto* slot = caches.FindLineCount(name, probe.stamp)) return slot->count;
  }
  auto reader = DatabankReader::Open(path);
  if (!reader) return 0;
  const int number = reader->number();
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
    if (++read < n) continue;
    reached = true;
    std::string_view k, v;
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

std::string KeyPart(const std::string& line) {
  const auto eq = line.find('=');
  if (eq == std::string::npos) return {};
  return std::string(host::Trim(std::string_view(line).substr(0, eq)));
}

std::string ValuePart(const std::string& line) {
  const auto eq = line.find('=');
  if (eq == std::string::npos) return std::string(host::Trim(line));
  return std::string(host::Trim(std::string_view(line).substr(eq + 1)));
}

long long NumberFromName(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) >= 'A') ++i;
  // The rest is read as a decimal number, as the family's number reading does: blanks are
  // skipped, an optional sign, digits, an optional fraction; the result is rounded.
  auto skipBlanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  skipBlanks();
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  double v = 0;
  bool any = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    double scale = 0.1;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, scale /= 10) {
      v += (text[i] - '0') * scale;
      any = true;
    }
  }
  if (!any) return 0;
  // Halves round to the even neighbour, as the family's rounding does.
  double r = static_cast<double>(static_cast<long long>(v));
  const double frac = v - r;
  if (frac > 0.5 || (frac == 0.5 && static_cast<long long>(r) % 2 != 0)) r += 1;
  return negative ? -static_cast<long long>(r) : static_cast<long long>(r);
}

}  // namespace qor::db
