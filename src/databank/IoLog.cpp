#include "databank/Databank.h"
#include "databank/Store.h"
#include "databank/IoLog.h"
#include "host/Clock.h"
#include "host/Environment.h"
#include "host/FileOps.h"

namespace qor::databank {
namespace {

std::string LogDir() {
  const std::string& d = Store::Get().state.programDir;
  return d.empty() ? host::ProgramDir() : d;
}

}  // namespace

void WriteDatabankLog(const std::string& message) {
  StoreGuard guard;
  // Open, append, close: several programs that share a program directory interleave whole
  // lines, and anyone may read the file at any time. A line that cannot be written is lost.
  std::string line = host::LogLine(message);
  line += "\r\n";
  (void)host::Append(LogDir() + "\\Database_IO.log", line);
}

void StartDatabankLog(bool keepPrevious) {
  StoreGuard guard;
  const std::string log = LogDir() + "\\Database_IO.log";
  if (keepPrevious) {
    if (host::Exists(log + ".x")) (void)host::Remove(log + ".x");
    if (host::Exists(log)) (void)host::Rename(log, log + ".x");
  } else if (host::Exists(log)) {
    (void)host::Remove(log);
  }
  Store::Get().state.ioLog = true;
}

void SetIoLog(bool on) {
  StoreGuard guard;
  Store::Get().state.ioLog = on;
}
bool IoLogOn() {
  StoreGuard guard;
  return Store::Get().state.ioLog;
}

}  // namespace qor::databank
