// Databank creation, deletion and the marker entries.
#include "databank/Databank.h"
#include "databank/FileProbe.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "host/Prefix.h"

#include <ctime>

namespace qor::db {
namespace {

// "hh:mm:ss MM-DD-YYYY", the form of the creation marker.
std::string TimeAndDate(const host::LocalDateTime& t) { return host::TimeText(t) + " " + host::DateText(t); }

host::LocalDateTime LocalTimeOf(std::int64_t secondsSinceEpoch) {
  std::time_t s = static_cast<std::time_t>(secondsSinceEpoch);
  std::tm tm{};
  localtime_r(&s, &tm);
  host::LocalDateTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

}  // namespace

void CreateDatabank(const std::string& name) {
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
    if (auto info = host::Stat(path)) Set(name, "TDS", TimeAndDate(LocalTimeOf(info->mtimeSec)));
  }
  if (Query(name, "INTERNAL FLAG") != "EXISTS!") Set(name, "INTERNAL FLAG", "EXISTS!");
}

void DeleteDatabank(const std::string& name) {
  const std::string path = ResolveDatabankPath(name);
  if (path.empty() || !host::Exists(path)) return;
  if (host::Upper(host::Trim(Query(name, "Unreal delete"))) == "YES") {
    Set(name, "INTERNAL FLAG", "DELETED!");
    return;
  }
  (void)host::Remove(path);
}

}  // namespace qor::db
