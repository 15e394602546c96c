#pragma once
// A computer is a prefix folder; its dosdevices/ holds one symlink per drive letter.
// Everything above this layer speaks Windows-style paths ("C:\FileLoc"); this is the one
// place that maps them onto the host.
#include <string>
#include <string_view>
#include <vector>

namespace qor::host {

// The prefix folder of this computer: $QOR_PREFIX, default ~/.qor. Created with its
// c: (-> drive_c) and z: (-> /) drives on first use.
const std::string& PrefixDir();

// Where the prefix folder of this computer is, without creating anything.
std::string PrefixLocation();

// Forgets the cached prefix so that a changed QOR_PREFIX takes effect (tests, qor init).
void ResetPrefix();

// Drive letters (upper case) in letter order.
std::vector<char> DriveLetters();

// Host folder a drive points to, empty when the drive does not exist.
std::string DriveTarget(char letter);

// Adds or changes a drive. Returns false when the link could not be made.
[[nodiscard]] bool SetDrive(char letter, const std::string& hostDir);

// Host path for a Windows path "L:\a\b". Components resolve as Windows would: one that is
// not there with its exact spelling matches an entry differing only in letter case (the
// byte-wise smallest such entry, so the choice is stable). Components that do not exist are
// kept as given. Empty when the path has no known drive.
std::string HostPath(std::string_view winPath);

// Windows path for a host path, through the drive whose target is the longest prefix.
// Empty when no drive covers it.
std::string WinPath(std::string_view hostPath);

// Text helpers shared by every layer: ASCII upper-casing and the blank-only trim of the
// family's files (CR, LF and tabs are never trimmed).
std::string Upper(std::string_view s);
std::string_view Trim(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

// Length of the valid UTF-8 sequence at s[i], 0 when there is none (overlong forms,
// surrogates and values beyond U+10FFFF are not valid).
std::size_t Utf8Length(std::string_view s, std::size_t i);
// A text as a terminal or a log line may show it. Another computer's words (a reason, a path,
// a name) may hold control characters that would retitle or clear a user's terminal, colour
// what follows or split a log line: the C0 ones and DEL are shown as "\r", "\n", "\t" or
// "\x1b", the C1 ones as "\u009b", and a byte that is no part of valid UTF-8 as "\xff".
// Everything else stays as it is, the backslashes of Windows paths included.
std::string Printable(std::string_view text);

// Last component of a Windows path (after the last backslash), and everything before it.
std::string_view FileNamePart(std::string_view winPath);
std::string_view DirectoryPart(std::string_view winPath);

}  // namespace qor::host
