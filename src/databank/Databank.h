#pragma once
// The databank store: shared key=value text files (CR LF lines) read and written by every
// program of the family, with per-process caches validated by file stamps, a swap-file lock
// between programs for whole-file rewrites, serial lists, line access, markers and an I/O log.
//
// Names are databank names: a Windows path with a drive ("C:\FileLoc") or a bare file name,
// which then lies in the program directory. Files are byte strings; nothing here reinterprets
// their encoding. Operations never throw: reads default to empty text, 0 or an empty pair,
// as the family's programs expect. Writing operations return what happened (host::Result):
// they stay silent towards the user, always log a failure with its reason in the I/O log
// (whether or not the log is switched on), and leave the files as they were.
//
// Threads: every operation here may be called from any thread. The store's in-memory state
// (directories, caches, switches) is one object owned by this module (Store.h); each
// operation holds its lock while it runs, so calls from several threads take turns.
// ResetForTests() is the one way back to a fresh store.
#include "host/Result.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::databank {

// The locator databank: the one fixed path; every other shared location is read from it.
inline constexpr const char* kFileLoc = "C:\\FileLoc";

struct LinePair {
  std::string key;
  std::string value;
  bool operator==(const LinePair&) const = default;
};

// --- store start-up and names
void InitDatabanks();
std::string ResolveDatabankPath(const std::string& name);
// First "directory\N" (N = 1, 2, ...) under which no file exists. The caller's directory text
// receives the closing backslash.
std::string NextFreeNumberedName(std::string& directory);
std::string TemporaryDirectory();  // after InitDatabanks
std::string ProgramDirectory();    // after InitDatabanks

// --- reading and writing one entry
std::string Query(const std::string& name, const std::string& key);
// Empties every cache slot an entry of that name could have produced; the text is trimmed
// and upper-cased by the call.
void ForgetCached(std::string& text);
// Writes one entry choosing the cheapest way; an empty value removes every entry of the key.
host::Result Set(const std::string& name, const std::string& key, const std::string& value);
// Swap path of the databank in the temporary folder, once no other program writes it (a
// stale one is removed). Rewrites themselves go through Set, RemoveAllSerials and
// RewriteDatabank, which hold the writers' lock.
std::string AllocateSwap(const std::string& name);
// Rewrites the databank keeping the lines for which keep(line) is true, for maintenance tools:
// under the writers' lock, and so that a crash leaves the old or the new file whole.
host::Result RewriteDatabank(const std::string& name, const std::function<bool(std::string_view line)>& keep);

// --- serial lists, removal and line access
host::Result RemoveEntry(const std::string& name, const std::string& key);
int NextSerial(const std::string& name, const std::string& prefix);
host::Result AppendSerial(const std::string& name, const std::string& prefix, const std::string& value);
host::Result RemoveSerial(const std::string& name, const std::string& prefix, int k);
host::Result RemoveAllSerials(const std::string& name, const std::string& prefix);
int NumberOfLines(const std::string& name);
LinePair QueryByLineNumber(const std::string& name, int n);
// Lines 1 to NumberOfLines as QueryByLineNumber gives each, read in one pass: a caller that
// walks every line (the organizer's listing) stays linear in the file's length.
std::vector<LinePair> AllLines(const std::string& name);
std::string KeyPart(const std::string& line);
std::string ValuePart(const std::string& line);
long long NumberFromName(const std::string& text);

// --- creation, deletion, markers
host::Result CreateDatabank(const std::string& name);
host::Result DeleteDatabank(const std::string& name);

// Whether the file at a full path is a databank that the store has marked ("INTERNAL FLAG" holds a value), for
// a listing that asks every file. Read-only and bounded: a file that holds a NUL byte, whose
// first 64 KB hold no "=", or whose marker lies past the first 4 MB is no databank; FIFOs,
// devices and hidden files are never opened for reading. Keeps no state: safe from any thread
// without taking the store's lock.
bool IsMarkedDatabank(const std::string& winPath);

// --- switches and the I/O log ("Database_IO.log" in the program directory)
void SetNoCache(bool on);
void SetNoWriteCache(bool on);
void SetIoLog(bool on);
bool IoLogOn();
void WriteDatabankLog(const std::string& message);
void StartDatabankLog(bool keepPrevious);

// Forgets every cache, remembered name and directory: a fresh process, for tests.
void ResetForTests();

}  // namespace qor::databank
