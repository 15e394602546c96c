#pragma once
// The store's own trace, "Database_IO.log" in the program directory. Callers check LogOn()
// before they build a message, so a switched-off log costs nothing.
#include "databank/Databank.h"
#include "databank/Store.h"
#include "host/Prefix.h"

#include <string>

namespace qor::databank {

inline bool LogOn() { return Store::Get().state.ioLog; }
inline void Log(const std::string& message) {
  if (LogOn()) WriteDatabankLog(message);
}
// The text with CR, LF and other control characters shown as escapes, so that a refused input
// cannot split a log line.
inline std::string Printable(const std::string& text) { return host::Printable(text); }
// A write that failed: logged whatever the switch says (a failure is rare and is what the log
// is read for), then handed to the caller.
inline host::Result Failure(host::Result::Code code, const std::string& what, const std::string& reason) {
  WriteDatabankLog(what + " ==>> FAILED: " + reason);
  return host::Result::Fail(code, reason);
}
// File number as the log shows it: empty text when no file was opened.
inline std::string Serial(int number) { return number > 0 ? std::to_string(number) : std::string(); }

}  // namespace qor::databank
