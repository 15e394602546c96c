// Databank creation, deletion and the marker entries.
#include "databank/Databank.h"
#include "databank/Store.h"
#include "databank/FileProbe.h"
#include "databank/IoLog.h"
#include "databank/Swap.h"
#include "databank/WriteLock.h"
#include "host/Clock.h"
#include "host/FileOps.h"
#include "host/Prefix.h"

#include <unistd.h>

namespace qor::databank {
namespace {

// "hh:mm:ss MM-DD-YYYY", the form of the creation marker.
std::string TimeAndDate(const host::LocalDateTime& t) { return host::TimeText(t) + " " + host::DateText(t); }

}  // namespace

host::Result CreateDatabank(const std::string& name) {
  StoreGuard guard;
  const std::string path = ResolveDatabankPath(name);
  const std::string what = "Database " + name + " Create";
  if (path.empty() || path.back() == '\\')
    return Failure(host::Result::Code::Refused, what, "'" + name + "' names a folder, not a databank");
  if (!host::Exists(path)) {
    const std::string text = "INTERNAL FLAG = EXISTS!\r\nTDS = " + TimeAndDate(host::Now()) + "\r\n";
    // Made complete under a temporary name and renamed into place without replacing: a
    // databank that another program created (and maybe wrote to) meanwhile is adopted below,
    // never truncated.
    if (host::WriteAtomic(path, text, false)) return host::Result::Ok();
    if (!host::Exists(path)) return Failure(host::Result::Code::Unavailable, what, "cannot create " + path);
  }
  if (Query(name, "TDS").empty()) {
    if (auto info = host::Stat(path)) {
      host::Result r = Set(name, "TDS", TimeAndDate(host::LocalTime(info->mtimeSec)));
      if (!r) return r;
    }
  }
  if (Query(name, "INTERNAL FLAG") != "EXISTS!") return Set(name, "INTERNAL FLAG", "EXISTS!");
  return host::Result::Ok();
}

host::Result DeleteDatabank(const std::string& name) {
  StoreGuard guard;
  const std::string path = ResolveDatabankPath(name);
  if (path.empty() || !host::Exists(path)) return host::Result::Ok();
  // Removed under the writers' lock, so that no write of another program lands in a file
  // that is about to go, and its leftover swap file goes first.
  WriteLock lock(name, path, false);
  if (lock.missing()) return host::Result::Ok();
  if (!lock.held()) return lock.result();
  if (host::Upper(host::Trim(Query(name, "Unreal delete"))) == "YES") return Set(name, "INTERNAL FLAG", "DELETED!");
  RemoveStaleSwap(lock, name, path);
  if (::unlink(lock.hostPath().c_str()) != 0)
    return Failure(host::Result::Code::Unavailable, "Database " + name + " Delete", "cannot delete " + path);
  return host::Result::Ok();
}

}  // namespace qor::databank
