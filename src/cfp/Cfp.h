#pragma once
// Interface files (the CFP queues through which the family's programs hand texts to one
// another) and the interface-file log "CFP_use.log".
//
// An interface file is CR LF text made of entries, each opened by a header line
// "--- Entry by CFP Default on " + date + " " + time + fraction. Any program appends; only the
// owner reads and removes the top entry. Operations never throw and report nothing: a step
// that fails is skipped, results default to empty text.
//
// Threads: every operation may be called from any thread. The module's state (CfpState.h) is
// locked; two threads working on one queue are ordered by the lock on the queue file, as two
// programs are.
#include "host/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor::cfp {

// Header line text that opens every entry; a reader only looks at the first three characters.
inline constexpr const char* kEntryHeader = "--- Entry by CFP Default on ";
inline constexpr const char* kCfpLogName = "CFP_use.log";

// --- logs
// Appends date + " " + time + fraction + "| " + message + CR LF to a log: a bare name lies in
// the program directory, a name without a dot gets ".log".
void WriteLog(const std::string& logName, const std::string& message);
// Appends line + CR LF to the file at path; the caller's path receives the resolved path.
void AppendLine(std::string& path, const std::string& line);
// Sets "CFP_use.log" aside as ".x" (or deletes it) for a new run and switches the log on.
void StartCfpLog(bool keepPrevious);
// The log switch: CFP log lines are written only while it is on (off at load).
void SetCfpLog(bool on);
bool CfpLogOn();
// Writes a CFP log line when the switch is on.
void LogCfp(const std::string& message);
// An operation that failed: its line goes into the CFP log whatever the switch says (a failure
// is rare and is what the log is read for); the result carries the reason to the caller.
host::Result Failure(host::Result::Code code, const std::string& what, const std::string& reason);

// --- entries
// Why a text cannot be an entry body, or empty text when it can: a line of it that starts with
// "---" would read back as the header of another entry.
std::string EntryTextProblem(const std::string& text);
// Appends one entry holding text. Nothing is written for a blank text or path, nor for a text
// that EntryTextProblem refuses; the result says so, and why the file could not be written
// when it could not (logged too, whatever the log switch says). The caller's path receives the
// resolved path.
[[nodiscard]] host::Result WriteEntry(std::string& path, const std::string& text);
// Appends one entry per text, in order, under one lock and in one write: a reader sees all of
// them or none, and a writer that hands over many texts at once pays for one append. Texts
// that WriteEntry would refuse are left out (and logged); the result says whether the others
// were written, refused when none was left.
[[nodiscard]] host::Result WriteEntries(std::string& path, const std::vector<std::string>& texts);
// Body of the first entry, each line followed by CR LF; empty when there is none. The caller's
// path receives the resolved path.
std::string ReadTopEntry(std::string& path);
// Removes the first entry (a file of headers only loses its first header); no file, nothing.
void DeleteTopEntry(const std::string& path);
// True when the file's top entry is a header without any body line (followed directly by the
// next header or the end of the file). Such an entry reads as empty, like a missing one, so a
// reader that removes only what it read would be stuck on it for good.
bool TopEntryHasNoBody(const std::string& path);
// The owner's bulk form of ReadTopEntry + DeleteTopEntry: removes up to maxEntries entries from
// the top in one rewrite of the rest and returns their bodies, oldest first, each as
// ReadTopEntry gives it (an entry without body lines gives empty text). Draining a deep queue
// one entry at a time rewrites the rest once per entry; this rewrites it once per batch.
// maxBytes bounds a batch by the bytes of the queue it takes as well (the first entry is taken
// whatever its size). A take that leaves entries behind must write them anew and flush them to
// the disk before they take the queue's place; one that takes everything empties the queue in
// place, so a reader that can hold what is waiting should take it all.
std::vector<std::string> TakeEntries(std::string& path, std::size_t maxEntries,
                                     std::int64_t maxBytes = INT64_MAX);
// The entries TakeEntries would take, left in the queue: a reader that must not lose a text
// when it is killed reads them here, hands them on, and only then removes them with
// TakeEntries(path, count). Killed in between, it reads them again at its next start: twice at
// worst, never lost. Only the queue's owner removes entries, so the top ones are still those.
std::vector<std::string> PeekEntries(std::string& path, std::size_t maxEntries);

// --- message sources
struct SourcedText {
  std::string Source;
  std::string Text;
  bool operator==(const SourcedText&) const = default;
};
// "SET SOURCE = " + source + CR LF + text; a blank or "0.0.0.0" source becomes localId (this
// computer's address, which the caller knows from STATUS), written back into the caller's
// source. Empty for a blank text.
std::string AddSource(std::string& source, const std::string& text, const std::string& localId);
// Splits an entry into its source line's address and the message body; an entry without a
// source line comes from localId.
SourcedText SplitSource(const std::string& entryText, const std::string& localId);

// --- access, paths and swap names
// Determines the interface temporary directory (FileLoc "Temporary path", QOR, TEMP, TMP,
// program directory) and writes a missing one back to FileLoc.
void InitInterfaceFiles();
// Full path for an interface-file or log name (bare names lie in the program directory).
std::string ResolveInterfacePath(const std::string& name);
// A path "<tempdir>\CFP.<name>.<n>.<r>.TMP" at which no file exists yet.
std::string MakeSwapName(const std::string& path);
// The interface temporary directory (empty until initialised).
std::string InterfaceTempDirectory();

// Forgets the temporary directory, the resolution cache and the log switch: a fresh process.
void ResetForTests();

}  // namespace qor::cfp
