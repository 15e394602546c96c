// Databank creation, deletion and the marker entries.
#include "databank/Databank.h"
#include "databank/Store.h"
#include "databank/FileProbe.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "host/Prefix.h"


namespace qor::db {
namespace {

// "hh:mm:ss MM-DD-YYYY", the form of the creation marker.
std::string TimeAndDate(const host::LocalDateTime& t) { return host::TimeText(t) + " " + host::DateText(t); }

}  // namespace

void CreateDatabank(const std::string& name) {
  StoreGuard guard;
  const std::string path = ResolveDatabankPath(name);
  if (path.empty() || path.back() == '\\') return;
  if (!host::Exists(path)) {
    const std::string text = "INTERNAL FLAG = EXISTS!\r\nTDS = " + TimeAndDate(host::Now()) + "\r\n";
    // Made complete under a temporary name and renamed into place without replacing: a
    // databank that another program created (and maybe wrote to) meanwhile is adopted below,
    // never truncated.
    if (host::WriteAtomic(path, text, false) || !host::Exists(path)) return;
  }
  if (Query(name, "TDS").empty()) {
    if (auto info = host::Stat(path)) Set(name, "TDS", TimeAndDate(host::LocalTime(info->mtimeSec)));
  }
  if (Query(name, "INTERNAL FLAG") != "EXISTS!") Set(name, "INTERNAL FLAG", "EXISTS!");
}

void DeleteDatabank(const std::string& name) {
  StoreGuard guard;
  const std::string path = ResolveDatabankPath(name);
  if (path.empty() || !host::Exists(path)) return;
  if (host::Upper(host::Trim(Query(name, "Unreal delete"))) == "YES") {
    Set(name, "INTERNAL FLAG", "DELETED!");
    return;
  }
  (void)host::Remove(path);
}

}  // namespace qor::db
