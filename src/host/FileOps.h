#pragma once
// File operations on Windows-style paths, with the semantics the family's files rely on.
// Each returns what happened; callers decide what a failure means.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor::host {

// What a path names, links followed. Only a regular file holds data to copy: opening a named
// pipe waits for a writer, and a device or socket never ends or never opens.
enum class FileKind { Regular, Folder, NamedPipe, Device, Socket };

struct FileInfo {
  std::int64_t size = 0;
  std::int64_t mtimeSec = 0;   // seconds since the epoch
  std::int32_t mtimeNsec = 0;  // nanoseconds within that second
  bool isDir = false;
  FileKind kind = FileKind::Regular;
  // A named pipe, a device or a socket: listed, but never opened to be read or copied.
  bool special() const { return kind != FileKind::Regular && kind != FileKind::Folder; }
};

// "a file", "a folder", "a named pipe", "a device", "a socket": for texts that say why.
const char* KindPhrase(FileKind kind);

struct DirEntry {
  std::string name;
  bool isDir = false;
  bool hidden = false;  // name starts with a dot
  std::int64_t size = 0;
  std::int64_t mtimeSec = 0;
  std::int32_t mtimeNsec = 0;
};

// An ordinary file that is neither hidden (name starting with a dot) nor a directory.
bool Exists(std::string_view winPath);
bool IsDirectory(std::string_view winPath);
std::optional<FileInfo> Stat(std::string_view winPath);

// Never replaces an existing target: the rename fails instead.
[[nodiscard]] bool Rename(std::string_view fromWin, std::string_view toWin);
[[nodiscard]] bool Remove(std::string_view winPath);
[[nodiscard]] bool RemoveDirectory(std::string_view winPath);
[[nodiscard]] bool MakeDirectories(std::string_view winPath);

[[nodiscard]] bool Append(std::string_view winPath, std::string_view bytes);
[[nodiscard]] bool WriteWhole(std::string_view winPath, std::string_view bytes);
std::optional<std::string> ReadWhole(std::string_view winPath);

// Writes under a temporary name in the same folder, then renames into place, so no reader
// sees half a file. With replace false an existing target makes it fail.
[[nodiscard]] bool WriteAtomic(std::string_view winPath, std::string_view bytes, bool replace);

// Streamed copy; the target appears complete (temporary name, then rename).
[[nodiscard]] bool Copy(std::string_view fromWin, std::string_view toWin, bool replace);

// Entries of a directory, unsorted, without "." and "..".
std::optional<std::vector<DirEntry>> List(std::string_view winPath);

// A directory read a few entries at a time, so that a huge one can be listed in bounded steps
// between other work. Entries come unsorted, without "." and ".."; entries that vanish or
// dangle while being read are left out, as List does.
class DirectoryReader {
 public:
  explicit DirectoryReader(std::string_view winPath);
  static DirectoryReader OnHost(const std::string& hostPath);
  DirectoryReader(DirectoryReader&& o) noexcept;
  DirectoryReader& operator=(DirectoryReader&&) = delete;
  DirectoryReader(const DirectoryReader&) = delete;
  ~DirectoryReader();

  // False when the directory could not be opened.
  bool Ok() const { return dir_ != nullptr; }
  // Appends up to max entries; with info each gets its size and times, without it only its
  // name, hidden flag and whether it is a directory (cheaper: most need no stat). Returns
  // false once the directory is exhausted.
  bool Read(std::vector<DirEntry>& out, std::size_t max, bool info);
  // Size and times of an entry of this directory.
  std::optional<FileInfo> StatEntry(const std::string& name) const;

 private:
  DirectoryReader() = default;
  void* dir_ = nullptr;  // DIR*
};

// The same operations on host paths, for code that already holds one.
namespace hostfs {
bool Exists(const std::string& p);
std::optional<FileInfo> Stat(const std::string& p);
[[nodiscard]] bool Rename(const std::string& from, const std::string& to);
[[nodiscard]] bool CopyFile(const std::string& from, const std::string& to, bool replace);
// The same from a file already open (a regular file, checked), read from its start.
[[nodiscard]] bool CopyFromFd(int fd, const std::string& to, bool replace);
[[nodiscard]] bool WriteAtomic(const std::string& p, std::string_view bytes, bool replace);
std::optional<std::vector<DirEntry>> List(const std::string& p);
}  // namespace hostfs

}  // namespace qor::host
