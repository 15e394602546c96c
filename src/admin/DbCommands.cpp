/*
 * Implements the qor db command group. RunDb checks the operand count for each command word and
 * passes the operands to the databank functions. Reading commands print what they get back and
 * exit 0. Writing commands turn their host::Result into an exit code through Outcome, so a write
 * that does not happen gives one line on stderr and exit 1. Help and usage errors end before the
 * I/O log is switched on.
 */
#include "admin/Commands.h"

#include "databank/Databank.h"

#include <charconv>
#include <iostream>

namespace qor::admin {
namespace {

// Printed only for --help, -h or help. A usage error prints just the one form that was asked for,
// through need or UsageError.
const char* kDbUsage =
    "usage: qor [--io-log] db COMMAND ...\n"
    "  query NAME KEY                  prints the value (an empty line when none)\n"
    "  set NAME KEY VALUE              an empty VALUE removes the entry\n"
    "  remove-entry NAME KEY\n"
    "  create NAME                     makes the databank with its marker entries\n"
    "  delete NAME                     deletes it (or marks it deleted on \"Unreal delete=YES\")\n"
    "  next-serial NAME PREFIX         prints the next free number of the list PREFIX1, PREFIX2, ...\n"
    "  append-serial NAME PREFIX VALUE\n"
    "  remove-serial NAME PREFIX K     the last entry takes number K\n"
    "  remove-all-serials NAME PREFIX  every entry whose key contains PREFIX\n"
    "  lines NAME                      prints the number of lines\n"
    "  line NAME N                     prints key, a tab and value of line N\n"
    "  free-name DIR                   prints the first DIR\\N that is not taken\n"
    "NAME is a databank name: C:\\Path\\Name, or a bare name in the program directory.\n"
    "--io-log writes Database_IO.log in the program directory for this call.\n"
    "A write that does not happen prints the reason on stderr and exits 1.\n";

// A write that did not happen: one line on stderr and a non-zero exit, so scripts notice.
int Outcome(const host::Result& r) {
  // A Result that converts to true means the write happened. Any other Result prints its reason
  // after the "qor: " prefix and does not name the command.
  if (r) return 0;
  std::cerr << "qor: " << r.reason() << "\n";
  return 1;
}

bool ParseInt(const std::string& s, int& out) {
  // Accepts only a whole decimal int: from_chars must use every character. So "12x", " 3" and ""
  // fail, and so does a number outside int's range. A leading minus is accepted, so callers check
  // any range they need.
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

int RunDb(const Invocation& inv) {
  const auto& a = inv.args;
  if (a.size() < 2) return UsageError("db needs a command (qor db --help)");
  const std::string& cmd = a[1];
  if (cmd == "--help" || cmd == "-h" || cmd == "help") {
    std::cout << kDbUsage;
    return 0;
  }
  // Example: "db set A K V" gives args {db, set, A, K, V}, size 5, so n is 3.
  const size_t n = a.size() - 2;  // operands after "db COMMAND"
  // Returns 0 when the count matches, so the calling if goes on. Otherwise it returns UsageError's
  // 2, which the caller passes straight up as the exit code.
  auto need = [&](size_t count, const char* form) -> int {
    if (n != count) return UsageError(std::string("usage: qor db ") + form);
    return 0;
  };
  // Switched on only here, after the help and argument-count checks. Nothing in this function
  // switches it off again.
  if (inv.ioLog) databank::SetIoLog(true);

  if (cmd == "query") {
    if (int e = need(2, "query NAME KEY")) return e;
    std::cout << databank::Query(a[2], a[3]) << "\n";
  } else if (cmd == "set") {
    if (int e = need(3, "set NAME KEY VALUE")) return e;
    return Outcome(databank::Set(a[2], a[3], a[4]));
  } else if (cmd == "remove-entry") {
    if (int e = need(2, "remove-entry NAME KEY")) return e;
    return Outcome(databank::RemoveEntry(a[2], a[3]));
  } else if (cmd == "create") {
    if (int e = need(1, "create NAME")) return e;
    return Outcome(databank::CreateDatabank(a[2]));
  } else if (cmd == "delete") {
    if (int e = need(1, "delete NAME")) return e;
    return Outcome(databank::DeleteDatabank(a[2]));
  } else if (cmd == "next-serial") {
    if (int e = need(2, "next-serial NAME PREFIX")) return e;
    std::cout << databank::NextSerial(a[2], a[3]) << "\n";
  } else if (cmd == "append-serial") {
    if (int e = need(3, "append-serial NAME PREFIX VALUE")) return e;
    return Outcome(databank::AppendSerial(a[2], a[3], a[4]));
  } else if (cmd == "remove-serial") {
    if (int e = need(3, "remove-serial NAME PREFIX K")) return e;
    int k = 0;
    // K is checked before the databank is touched, so "0", "-2" or "x" writes nothing.
    if (!ParseInt(a[4], k) || k < 1) return UsageError("remove-serial: K must be a number from 1 up");
    return Outcome(databank::RemoveSerial(a[2], a[3], k));
  } else if (cmd == "remove-all-serials") {
    if (int e = need(2, "remove-all-serials NAME PREFIX")) return e;
    // An empty prefix is contained in every key: it would empty the whole databank.
    if (a[3].find_first_not_of(' ') == std::string::npos)
      return UsageError("remove-all-serials: PREFIX must not be empty");
    // The check above also rejects a prefix made only of blanks, such as "  ". Any other prefix
    // goes to RemoveAllSerials exactly as typed, blanks included.
    return Outcome(databank::RemoveAllSerials(a[2], a[3]));
  } else if (cmd == "lines") {
    if (int e = need(1, "lines NAME")) return e;
    std::cout << databank::NumberOfLines(a[2]) << "\n";
  } else if (cmd == "line") {
    if (int e = need(2, "line NAME N")) return e;
    int line = 0;
    // Unlike K, N gets no range check here. Any int, zero and negatives included, is passed to
    // QueryByLineNumber.
    if (!ParseInt(a[3], line)) return UsageError("line: N must be a number");
    const databank::LinePair p = databank::QueryByLineNumber(a[2], line);
    // Key and value are separated by a tab, so a script can split the line even when they contain
    // spaces.
    std::cout << p.key << "\t" << p.value << "\n";
  } else if (cmd == "free-name") {
    if (int e = need(1, "free-name DIR")) return e;
    std::string dir = a[2];
    std::cout << databank::NextFreeNumberedName(dir) << "\n";
  } else {
    return UsageError("unknown db command '" + cmd + "'");
  }
  // Only the printing commands reach this point. The writing commands have already returned
  // Outcome's code.
  return 0;
}

}  // namespace qor::admin
