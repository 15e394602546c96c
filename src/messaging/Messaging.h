#pragma once
// The messaging layer: computer addresses, qor URLs, message files for the family's messaging
// component, the program's input interface file, the console channel and file-transfer requests.
//
// Like the rest of the family's plumbing these operations never throw and show nothing: a
// step that fails is skipped. The writing operations return what happened (host::Result,
// with the reason of a failure, which also goes into the CFP log) so that a caller can tell
// its user. Where an argument is a non-const reference, the operation writes the value it
// actually used back into the caller's variable.
//
// Threads: every operation may be called from any thread; the module's state
// (MessagingState.h) is locked. LastSource is the sender of the message that any thread
// received last: receive on one thread.
#include "host/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <string_view>

namespace qor::messaging {

// Stands for an unspecified computer: as a sender or a target it means this computer.
inline constexpr const char* kUnspecifiedComputer = "0.0.0.0";
// Path kind of a transfer request whose path argument is a qor URL.
inline constexpr int kPathIsUrl = 2;
// Path kind the windows pass for a plain path with the computer given separately.
inline constexpr int kPlainPath = 1;

struct UrlParts {
  std::string Protocol;
  std::string Computer;
  std::string Path;
  bool operator==(const UrlParts&) const = default;
};

// --- addresses and URLs
// True when the address, blanks trimmed, is "0.0.0.0" or names this computer (LocalId).
bool IsThisComputer(std::string_view address);
// "qor://" + computer + "/" + path.
std::string MakeUrl(std::string_view computer, std::string_view path);
// Protocol, computer and path of a qor URL; a URL without a computer names this computer.
UrlParts ParseUrl(const std::string& url);

// --- the messaging directory (FileLoc "OSKA_COMM")
// Reads the messaging directory from FileLoc; there is no default.
void InitOska();
// The messaging directory as last read ("" when FileLoc names none).
std::string MessagingDirectory();
// Drops one message for the messaging component into a new numbered file.
[[nodiscard]] host::Result SendText(const std::string& processName, const std::string& targetComputer,
                                    const std::string& text);

// --- receiving and the console channel
// Input interface file of program appName on this computer (FileLoc appName + " interface").
// When FileLoc names none, the default in the program's own directory is written to FileLoc
// and returned, so that whichever program asks first (the console delivering, or the program
// itself receiving) names the same file; with record false nothing is written and "" returned.
std::string InterfaceFileOf(const std::string& appName, bool record = true);
// The next message for appName from its input interface file; "" when none is waiting.
std::string ReceiveNext(const std::string& appName);
// Sender address of the message ReceiveNext took last ("" before the first one).
std::string LastSource();
// Up to max messages for appName, and no more once maxBytes of the file are taken, taken from
// its input interface file in one rewrite of the rest, or by emptying it when all are taken
// (ReceiveNext rewrites the rest once per message), oldest first, each with its sender,
// "!" answered as ReceiveNext answers it. LastSource is left alone. A program that takes a
// batch holds the messages until it handles them: a crash in between loses them.
struct Received {
  std::string source;
  std::string text;  // as ReceiveNext gives it; empty for an entry without body lines or "!"
};
std::vector<Received> ReceiveBatch(const std::string& appName, std::size_t max, std::int64_t maxBytes = INT64_MAX);
// Queues one console command ("SENDTO [to] text" or "DO text") from sourceComputer.
[[nodiscard]] host::Result SendConsole(std::string& sourceComputer, const std::string& toComputer,
                                       const std::string& text);
[[nodiscard]] host::Result SendConsole(const std::string& sourceComputer, const std::string& toComputer,
                                       const std::string& text);
// Answers the sender of the last received message.
[[nodiscard]] host::Result Reply(const std::string& text);

// --- file-transfer requests; a copy with both ends on this computer is made here directly
// Each says whether the request was written (or, here, the copy made), not whether the
// service has carried it out yet.
// jobId (a plain file name, transfer::NewJobId makes one) names the record in the cluster
// share through which the asker follows the job; ifExists ("Replace", "KeepBoth" or "Skip")
// says what to do with a file already at the target. A request that gives a job id always
// goes through the service, even with both ends here, so that its record is kept; without
// one a copy here is made directly, as before.
[[nodiscard]] host::Result RequestUpload(const std::string& processName, std::string& targetComputer,
                                         const std::string& fromPath, std::string& toPath, int pathKind,
                                         const std::string& jobId = {}, const std::string& ifExists = {});
[[nodiscard]] host::Result RequestDownload(const std::string& processName, std::string& sourceComputer,
                                           std::string& fromPath, int pathKind, const std::string& toPath,
                                           const std::string& jobId = {}, const std::string& ifExists = {});
[[nodiscard]] host::Result RequestDelete(const std::string& processName, std::string& computer,
                                         std::string& path, int pathKind, const std::string& jobId = {});

// New folders, renames and moves always go through the service, so that each has a record;
// an older service finds no action it knows in them and does nothing. A rename or a move never
// replaces what is at the target unless ifExists says Replace. A move is a rename on one
// computer; between two it is a checked copy (from this computer to targetComputer, or with
// download from sourceComputer to here) whose source goes once the copy arrived.
[[nodiscard]] host::Result RequestMakeFolder(const std::string& processName, const std::string& computer,
                                             const std::string& path, const std::string& jobId);
[[nodiscard]] host::Result RequestRename(const std::string& processName, const std::string& computer,
                                         const std::string& fromPath, const std::string& toPath,
                                         const std::string& jobId, const std::string& ifExists = {});
[[nodiscard]] host::Result RequestMove(const std::string& processName, bool download, const std::string& computer,
                                       const std::string& fromPath, const std::string& toPath,
                                       const std::string& jobId, const std::string& ifExists = {});

// Forgets the messaging directory and the last source: a fresh process, for tests.
void ResetForTests();

}  // namespace qor::messaging
