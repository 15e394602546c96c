// Serial lists (prefix1 .. prefixN, dense from 1) and the removal of entries.
#include "databank/Databank.h"
#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/StoreCaches.h"
#include "databank/StoreState.h"
#include "databank/SwapRewrite.h"
#include "host/Prefix.h"

namespace qor::db {
namespace {

std::string StampOf(const std::string& name) {
  const std::string path = ResolveDatabankPath(name);
  return path.empty() ? std::string() : FileProbe::Of(path).stamp;
}

}  // namespace

void RemoveEntry(const std::string& name, const std::string& key) {
  if (LogOn()) Log("Database " + name + " serial  RemoveEntry [" + key + "]");
  Set(name, key, "");
}

int NextSerial(const std::string& name, const std::string& prefix) {
  const auto& st = StoreState::Get();
  auto& caches = StoreCaches::Get();
  if (!st.noCache) {
    if (auto* slot = caches.FindSerial(name, StampOf(name), prefix)) return slot->next;
  }
  int k = 1;
  while (!host::Trim(Query(name, prefix + std::to_string(k))).empty()) ++k;
  if (!st.noCache) caches.serial.Store({name, StampOf(name), prefix, k});
  return k;
}

void AppendSerial(const std::string& name, const std::string& prefix, const std::string& value) {
  if (LogOn()) Log("Database " + name + " Append serial [" + prefix + "] [" + value + "]");
  const int k = NextSerial(name, prefix);
  Set(name, prefix + std::to_string(k), value);
  const auto& st = StoreState::Get();
  if (!st.noCache && !st.noWriteCache) StoreCaches::Get().serial.Store({name, StampOf(name), prefix, k + 1});
}

void RemoveSerial(const std::string& name, const std::string& prefix, int k) {
  const int n = NextSerial(name, prefix) - 1;
  // A number outside the list would otherwise remove the first or the last entry instead.
  if (n <= 0 || k < 1 || k > n) return;
  if (n == 1) {
    RemoveEntry(name, prefix + "1");
  } else if (k == n) {
    RemoveEntry(name, prefix + std::to_string(n));
  } else {
    Set(name, prefix + std::to_string(k), Query(name, prefix + std::to_string(n)));
    RemoveEntry(name, prefix + std::to_string(n));
  }
}

void RemoveAllSerials(const std::string& name, const std::string& prefix) {
  const std::string path = ResolveDatabankPath(name);
  if (path.empty()) {
    if (LogOn()) Log("Database " + name + " serial  RemoveAllSerials [" + prefix + "] DATABANK NOT FOUND!!");
    return;
  }
  SwapRewrite rewrite(name, path);
  if (rewrite.state() != SwapLock::State::Held) {
    if (LogOn()) Log("Database " + name + " serial  RemoveAllSerials [" + prefix + "] DATABANK NOT FOUND!!");
    return;
  }
  const std::string upperPrefix = host::Upper(host::Trim(prefix));
  // A substring match: the prefix "File" also takes FileName or Profile.
  const bool copied = rewrite.CopyBack([&](std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    return host::Upper(host::Trim(line.substr(0, eq))).find(upperPrefix) != std::string::npos;
  });
  if (copied) rewrite.Finish();
  if (LogOn()) {
    Log("Database " + name + " serial " + Serial(rewrite.newFileNumber()) + " RemoveAllSerials [" + prefix + "]");
    Log("Swap serial " + Serial(rewrite.swapFileNumber()) + " RemoveAllSerials");
  }
}

}  // namespace qor::db
