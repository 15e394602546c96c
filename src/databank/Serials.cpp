// Serial lists (prefix1 .. prefixN, dense from 1) and the removal of entries.
#include "databank/Databank.h"
#include "databank/DatabankReader.h"
#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/Store.h"
#include "databank/Swap.h"
#include "databank/WriteLock.h"
#include "host/Prefix.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace qor::databank {
namespace {

std::string StampOf(const std::string& name) {
  const std::string path = ResolveDatabankPath(name);
  return path.empty() ? std::string() : FileProbe::Of(path).stamp;
}

// The answer of the Query loop (prefix1, prefix2, ... until the first empty value) from one
// read of the file instead of one scan per number.
int CountSerials(const std::string& name, const std::string& prefix) {
  const std::string path = ResolveDatabankPath(name);
  auto reader = path.empty() ? std::nullopt : DatabankReader::Open(path);
  if (!reader) return 1;
  reader->Load();
  // Query trims the key it is given: leading blanks of the prefix do not count.
  std::string_view p = prefix;
  while (!p.empty() && p.front() == ' ') p.remove_prefix(1);
  const std::string upperPrefix = host::Upper(p);
  std::unordered_map<int, std::string> first;  // number -> value of its first entry line
  DatabankReader::Line l;
  std::string_view key, value;
  while (reader->Next(l)) {
    if (!SplitEntry(l.text, key, value) || key.size() <= upperPrefix.size()) continue;
    std::string_view digits = key.substr(upperPrefix.size());
    if (digits.front() == '0' || digits.size() > 9 || !host::EqualsNoCase(key.substr(0, upperPrefix.size()), upperPrefix))
      continue;
    int n = 0;
    bool number = true;
    for (char c : digits) {
      if (c < '0' || c > '9') {
        number = false;
        break;
      }
      n = n * 10 + (c - '0');
    }
    if (number) first.try_emplace(n, value);
  }
  reader->Close();
  int k = 1;
  for (auto it = first.find(k); it != first.end() && !it->second.empty(); it = first.find(++k)) {
  }
  // An entry with an empty value ends the list; reading it removes it, as Query does.
  if (first.count(k)) Query(name, prefix + std::to_string(k));
  return k;
}

}  // namespace

host::Result RemoveEntry(const std::string& name, const std::string& key) {
  StoreGuard guard;
  if (LogOn()) Log("Database " + name + " serial  RemoveEntry [" + key + "]");
  return Set(name, key, "");
}

int NextSerial(const std::string& name, const std::string& prefix) {
  StoreGuard guard;
  const auto& st = Store::Get().state;
  auto& caches = Store::Get().caches;
  if (!st.noCache) {
    if (auto* slot = caches.FindSerial(name, StampOf(name), prefix)) return slot->next;
  }
  int k = 1;
  if (LogOn()) {
    // Traced: one Query per number, each with its own log line.
    while (!host::Trim(Query(name, prefix + std::to_string(k))).empty()) ++k;
  } else {
    k = CountSerials(name, prefix);
  }
  if (!st.noCache) caches.serial.Store({name, StampOf(name), prefix, k});
  return k;
}

host::Result AppendSerial(const std::string& name, const std::string& prefix, const std::string& value) {
  StoreGuard guard;
  if (LogOn()) Log("Database " + name + " Append serial [" + prefix + "] [" + value + "]");
  // Counting and writing under one lock: another program's append or rewrite cannot take the
  // same number in between.
  const std::string path = ResolveDatabankPath(name);
  std::optional<WriteLock> lock;
  if (!path.empty() && path.back() != '\\' && host::Trim(value).size() > 0) {
    lock.emplace(name, path, true);
    if (!lock->held()) return lock->result();
  }
  const int k = NextSerial(name, prefix);
  host::Result r = Set(name, prefix + std::to_string(k), value);
  const auto& st = Store::Get().state;
  if (r && !st.noCache && !st.noWriteCache) Store::Get().caches.serial.Store({name, StampOf(name), prefix, k + 1});
  return r;
}

host::Result RemoveSerial(const std::string& name, const std::string& prefix, int k) {
  StoreGuard guard;
  const std::string path = ResolveDatabankPath(name);
  std::optional<WriteLock> lock;
  if (!path.empty() && path.back() != '\\') {
    lock.emplace(name, path, false);
    if (!lock->held() && !lock->missing()) return lock->result();
  }
  const int n = NextSerial(name, prefix) - 1;
  // A number outside the list would otherwise remove the first or the last entry instead.
  if (n <= 0 || k < 1 || k > n)
    return Failure(host::Result::Code::Refused, "Database " + name + " RemoveSerial [" + prefix + "]",
                   "no entry " + prefix + std::to_string(k) + " in a list of " + std::to_string(std::max(n, 0)));
  if (n == 1) return RemoveEntry(name, prefix + "1");
  if (k == n) return RemoveEntry(name, prefix + std::to_string(n));
  // The last entry first takes the gap; only once it is there may its old number go.
  host::Result moved = Set(name, prefix + std::to_string(k), Query(name, prefix + std::to_string(n)));
  if (!moved) return moved;
  return RemoveEntry(name, prefix + std::to_string(n));
}

host::Result RemoveAllSerials(const std::string& name, const std::string& prefix) {
  StoreGuard guard;
  const std::string path = ResolveDatabankPath(name);
  const auto notFound = [&] {
    if (LogOn()) Log("Database " + name + " serial  RemoveAllSerials [" + prefix + "] DATABANK NOT FOUND!!");
  };
  if (path.empty() || path.back() == '\\') {
    notFound();
    return host::Result::Ok();
  }
  WriteLock lock(name, path, false);
  if (!lock.held()) {
    if (lock.missing() && LogOn()) Log("Database [" + name + "] ==>> allocated swap [" + lock.swapPath() + "]");
    notFound();
    return lock.result();
  }
  RemoveStaleSwap(lock, name, path);
  const std::string upperPrefix = host::Upper(host::Trim(prefix));
  // A substring match: the prefix "File" also takes FileName or Profile.
  RewriteNumbers numbers;
  host::Result r = Rewrite(
      lock, name, path,
      [&](std::string_view line) {
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) return false;
        return host::Upper(host::Trim(line.substr(0, eq))).find(upperPrefix) != std::string::npos;
      },
      {}, numbers);
  if (LogOn()) {
    Log("Database " + name + " serial " + Serial(numbers.newFile) + " RemoveAllSerials [" + prefix + "]");
    Log("Swap serial " + Serial(numbers.swapFile) + " RemoveAllSerials");
  }
  return r;
}

}  // namespace qor::databank
