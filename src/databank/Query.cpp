// Query: the store's read, answered from the caches while the file's stamp is unchanged.
#include "databank/Databank.h"
#include "databank/DatabankReader.h"
#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/Store.h"
#include "host/Prefix.h"

namespace qor::databank {

using host::Trim;

// Answers from the write cache, then the read cache, where a slot matches on path, file stamp and
// key; only when both miss is the file scanned, and the answer then goes to the read cache.
std::string Query(const std::string& name, const std::string& key) {
  StoreGuard guard;
  if (name.empty() || key.empty()) return {};
  const std::string path = ResolveDatabankPath(name);
  // A name that resolves to no path, such as a folder, is treated as a databank that does not
  // exist.
  const FileProbe probe = path.empty() ? FileProbe{} : FileProbe::Of(path);
  if (!probe.exists) {
    if (LogOn())
      Log("Database " + std::string(Trim(name)) + " serial  Query [" + std::string(Trim(key)) +
          "] ==>> DATABANK NOT FOUND!!");
    return {};
  }
  const auto& st = Store::Get().state;
  auto& caches = Store::Get().caches;
  // The write cache is skipped when either switch is on, and it is asked before the read cache.
  if (!st.noCache && !st.noWriteCache) {
    if (auto* slot = caches.FindEntry(caches.write, path, probe.stamp, key)) {
      std::string v(Trim(slot->value));
      if (LogOn())
        Log("Database " + std::string(Trim(name)) + " Query [" + std::string(Trim(key)) +
            "] ==>> DeCached from write cache [" + v + "]");
      return v;
    }
  }
  if (!st.noCache) {
    if (auto* slot = caches.FindEntry(caches.read, path, probe.stamp, key)) {
      std::string v(Trim(slot->value));
      if (LogOn())
        Log("Database " + std::string(Trim(name)) + " Query [" + std::string(Trim(key)) +
            "] ==>> DeCached from read cache [" + v + "]");
      return v;
    }
  }
  // An empty file holds no entries: the answer is empty and nothing is cached.
  if (probe.size == 0) return {};
  auto reader = DatabankReader::Open(path);
  if (!reader) return {};  // vanished since the look above
  const int number = reader->number();
  // The stamp of exactly what is read: a change after the read then never matches it.
  std::string stamp = FileProbe::OfDescriptor(reader->fd()).stamp;
  reader->Load();
  const std::string upperKey = host::Upper(Trim(key));
  bool found = false;
  std::string value;
  DatabankReader::Line line;
  // Only the first line with the key counts; later lines with the same key are never seen.
  while (reader->Next(line)) {
    if (!KeyIs(line.text, upperKey)) continue;
    std::string_view k, v;
    SplitEntry(line.text, k, v);
    value = std::string(v);
    found = true;
    break;
  }
  reader->Close();
  // An entry with an empty value is removed from the file; the stamp is taken again so the cached
  // empty answer matches the file as it now is.
  if (found && value.empty()) {
    (void)RemoveEntry(name, key);
    stamp = FileProbe::Of(path).stamp;
  }
  // A key that was not found is cached too, as an empty value, until the file's stamp changes.
  if (!st.noCache) caches.read.Store({std::string(Trim(path)), stamp, std::string(Trim(key)), value});
  if (LogOn())
    Log("Database " + std::string(Trim(name)) + " serial " + Serial(number) + " Query [" + std::string(Trim(key)) +
        "] ==>> [" + value + "]");
  return value;
}

// The caller's string is replaced by its trimmed upper-case form before the caches forget it.
void ForgetCached(std::string& text) {
  StoreGuard guard;
  text = host::Upper(Trim(text));
  Store::Get().caches.Forget(text);
}

}  // namespace qor::databank
