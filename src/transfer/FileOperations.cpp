/*
 * Carries out the file-system side of new folders, renames and moves. Each request names a Windows
 * path of the form "X:\...", which host::HostPath maps to a host path. Existing items are checked
 * to lie inside a drive without passing through a link, and new names are checked with
 * host::NewPathProblem. RenameHere settles an existing target according to ifExists, and reports
 * EXDEV as otherFileSystem so the caller can copy instead. Move notes are small CRLF key-value
 * files stored atomically under the job id; RemoveMovedSource compares a note with the file's
 * current size and time before deleting it.
 */
#include "transfer/FileOperations.h"

#include "host/FileNames.h"
#include "host/FileOps.h"
#include "host/PeerFile.h"
#include "host/Prefix.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace qor::transfer {
namespace {

using State = JobRecord::State;

// A failure has no finalPath and is never marked otherFileSystem.
OperationEnd Failed(std::string reason) { return {State::Failed, std::move(reason), {}, false}; }

// An errno of 0 reads as "unknown error" instead of strerror's text for 0.
std::string ErrorText(int e) { return e ? std::strerror(e) : "unknown error"; }

// The host path a new item at winPath gets: its folder as it resolves, then the name exactly as
// asked (a rename that changes only the letter case must not resolve onto the old name).
std::string NewHostPath(const std::string& winPath) {
  // Only the folder part is resolved, with a trailing backslash so that a bare drive resolves as
  // its root. For "D:\Docs\Readme.TXT", the resolved folder of "D:\Docs\" gets "Readme.TXT"
  // appended with the case as given. An unresolvable folder gives an empty path.
  const std::string folder = host::HostPath(std::string(host::DirectoryPart(winPath)) + "\\");
  if (folder.empty()) return {};
  // A slash is added only when the resolved folder does not already end in one, as a root does.
  return (folder.back() == '/' ? folder : folder + "/") + std::string(host::FileNamePart(winPath));
}

// Why the folder a new item goes into cannot take it; empty when it can.
std::string FolderProblem(const std::string& winPath) {
  const std::string folder(host::DirectoryPart(winPath));
  // A two-character folder part such as "D:" becomes "D:\" so that it names the drive's root and
  // not a relative path.
  const std::string asFolder = folder.size() == 2 ? folder + "\\" : folder;
  if (host::HostPath(asFolder).empty()) return "no such drive: " + winPath;
  if (!host::ResolvesInsideADrive(asFolder))
    return "lies outside this computer's drives, or reaches them through a link: " + winPath;
  if (!host::IsDirectory(asFolder)) return "no folder " + asFolder + " on this computer";
  return {};
}

// "name (n).ext" beside a Windows path; a folder's name is numbered at its end.
std::string Numbered(const std::string& path, int n, bool folder) {
  // With no backslash, rfind gives npos, and npos + 1 wraps to 0, so the name then starts at the
  // beginning.
  const std::size_t nameAt = path.rfind('\\') + 1;
  std::size_t dot = folder ? std::string::npos : path.rfind('.');
  // A dot at or before the name's start means there is no extension, and the number goes at the
  // end. "D:\a\report.txt" with n = 2 gives "D:\a\report (2).txt"; "D:\a\.profile" gives
  // "D:\a\.profile (2)".
  if (dot == std::string::npos || dot <= nameAt) dot = path.size();
  return path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
}

bool Below(const std::string& folderHost, const std::string& host) {
  // The '/' check stops "/d/abc" from counting as below "/d/ab"; "/d/ab/c" is below it.
  return host.size() > folderHost.size() && host.compare(0, folderHost.size(), folderHost) == 0 &&
         host[folderHost.size()] == '/';
}

}  // namespace

std::string ExistingItemProblem(const std::string& path) {
  // Only drive-letter paths such as "D:\x" pass; relative and UNC paths are refused here.
  if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return path + " is no full path";
  if (host::HostPath(path).empty()) return path + " is on no drive of this computer";
  // "D:\" (three characters) is a drive root, and a path ending in a backslash has an empty name
  // part.
  if (host::FileNamePart(path).empty() || path.size() == 3) return path + " is a drive, not a file or folder";
  if (!host::ResolvesInsideADrive(path)) return path + " lies outside this computer's drives, or is or passes through a link";
  if (host::KindOf(path) == host::EntryKind::Missing) return "no such file or folder: " + path;
  return {};
}

OperationEnd MakeFolderHere(const std::string& path) {
  if (std::string why = host::NewPathProblem(path); !why.empty()) return Failed(path + " " + why);
  if (std::string why = FolderProblem(path); !why.empty()) return Failed(why);
  // This check gives a specific message. mkdir's EEXIST below still covers an item that appears
  // between the check and mkdir.
  if (host::KindOf(path) != host::EntryKind::Missing)
    return Failed(std::string(host::IsDirectory(path) ? "a folder" : "a file") + " of that name is there already: " + path);
  const std::string target = NewHostPath(path);
  // The 0777 mode is reduced by the process umask, as POSIX mkdir does.
  if (::mkdir(target.c_str(), 0777) != 0) {
    const int e = errno;
    if (e == EEXIST) return Failed("something of that name is there already: " + path);
    return Failed("cannot make the folder " + path + ": " + ErrorText(e));
  }
  return {State::Arrived, {}, path, false};
}

OperationEnd RenameHere(const std::string& from, const std::string& to, const std::string& ifExists) {
  if (std::string why = ExistingItemProblem(from); !why.empty()) return Failed(why);
  if (std::string why = host::NewPathProblem(to); !why.empty()) return Failed(to + " " + why);
  if (std::string why = FolderProblem(to); !why.empty()) return Failed(why);
  const std::string fromHost = host::HostPath(from);
  struct stat src{};
  // lstat does not follow a link, so a link at the source is neither a directory nor a regular
  // file and fails below.
  if (::lstat(fromHost.c_str(), &src) != 0) return Failed("no such file or folder: " + from);
  const bool folder = S_ISDIR(src.st_mode);
  if (!folder && !S_ISREG(src.st_mode)) return Failed("is neither a file nor a folder: " + from);
  std::string target = to, targetHost = NewHostPath(to);
  // Refuses a folder moved onto itself or below itself, for example "/d/a" to "/d/a/b".
  if (folder && (targetHost == fromHost || Below(fromHost, targetHost)))
    return Failed("a folder cannot go into itself: " + from + " to " + to);
  // What stands at the target in any letter case, unless it is the source itself (a rename
  // that changes only the letter case).
  const auto taken = [&](const std::string& win, const std::string& exactHost) {
    struct stat st{};
    const std::string resolved = host::HostPath(win);
    // An item counts as present if the exact-case host path exists or the Windows path resolves to
    // something in any letter case.
    const bool there = ::lstat(exactHost.c_str(), &st) == 0 || host::KindOf(win) != host::EntryKind::Missing;
    if (!there) return false;
    struct stat other{};
    // If what resolves is the source itself (same device and inode) and the exact-case name does
    // not exist, the rename only changes letter case, as "a.txt" to "A.txt", and the target counts
    // as free.
    if (::lstat(resolved.c_str(), &other) == 0 && other.st_dev == src.st_dev && other.st_ino == src.st_ino &&
        ::lstat(exactHost.c_str(), &st) != 0)
      return false;
    return true;
  };
  bool replace = false;
  if (taken(to, targetHost)) {
    if (ifExists == "Skip") return {State::Skipped, "something of that name is there already: " + to, {}, false};
    if (ifExists == "KeepBoth") {
      // Tries " (2)" through " (999)", each of which must also pass NameProblem and be free. If
      // none does, the loop ends with n at 1000.
      int n = 2;
      for (; n < 1000; ++n) {
        target = Numbered(to, n, folder);
        targetHost = NewHostPath(target);
        if (host::NameProblem(host::FileNamePart(target)).empty() && !taken(target, targetHost)) break;
      }
      if (n == 1000) return Failed("no free name beside " + to);
    } else if (ifExists == "Replace") {
      // Replace aims at the existing file as it resolves, in its own letter case, not at the exact
      // name asked.
      const std::string existing = host::HostPath(to);
      struct stat st{};
      // lstat makes a link at the target count as no file, so only a regular file ever replaces a
      // regular file.
      if (folder || ::lstat(existing.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Failed("only a file replaces a file, and " + to + " or " + from + " is none");
      targetHost = existing;
      replace = true;
    } else {
      return Failed("something of that name is there already, and is not replaced: " + to);
    }
  }
  // Only Replace uses std::rename, which overwrites an existing file; every other case goes
  // through host::hostfs::Rename.
  const bool moved = replace ? std::rename(fromHost.c_str(), targetHost.c_str()) == 0
                             : host::hostfs::Rename(fromHost, targetHost);
  if (!moved) {
    // errno is read at once, before later calls can change it.
    const int e = errno;
    if (e == EXDEV) {
      OperationEnd other = Failed("lies on another file system than " + to);
      other.otherFileSystem = true;
      // Nothing moved. finalPath carries the target the copy should use, including a numbered
      // KeepBoth name.
      other.finalPath = target;
      return other;
    }
    // These mean something took the target name between the checks above and the rename.
    if (e == EEXIST || e == ENOTEMPTY) return Failed("something of that name appeared meanwhile: " + target);
    return Failed("cannot rename " + from + " to " + target + ": " + ErrorText(e));
  }
  return {State::Arrived, {}, target, false};
}

std::optional<MoveNote> NoteOf(const std::string& fromPath) {
  const auto st = host::Stat(fromPath);
  if (!st || st->kind != host::FileKind::Regular) return std::nullopt;
  // Only a regular file gets a note, with its size and both parts of its modification time.
  return MoveNote{fromPath, st->size, st->mtimeSec, st->mtimeNsec};
}

bool WriteMoveNote(const std::string& folder, const std::string& id, const MoveNote& note) {
  // The id must be a plain job id so it cannot name a path outside the folder; the folder is made
  // when missing.
  if (!IsJobId(id) || (!host::IsDirectory(folder) && !host::MakeDirectories(folder))) return false;
  // Three CRLF lines, "FromPath p", "Size n" and "Time s ns", which ReadMoveNote parses back.
  return host::WriteAtomic(folder + "\\" + id, "FromPath " + note.fromPath + "\r\nSize " + std::to_string(note.size) +
                                                   "\r\nTime " + std::to_string(note.mtimeSec) + " " +
                                                   std::to_string(note.mtimeNsec) + "\r\n",
                           true);
}

std::optional<MoveNote> ReadMoveNote(const std::string& folder, const std::string& id) {
  if (!IsJobId(id)) return std::nullopt;
  host::PeerFile file = host::PeerFile::Open(folder + "\\" + id);
  // At most 64 KiB is read; anything unreadable gives no note.
  const auto text = file.ok() ? file.ReadAll(64 * 1024) : std::nullopt;
  if (!text) return std::nullopt;
  MoveNote note;
  bool path = false, size = false, time = false;
  std::size_t pos = 0;
  while (pos < text->size()) {
    std::size_t lineEnd = text->find("\r\n", pos);
    if (lineEnd == std::string::npos) lineEnd = text->size();
    const std::string line = text->substr(pos, lineEnd - pos);
    // Skips the CRLF. After a last line with no CRLF, pos passes the end and the loop stops.
    pos = lineEnd + 2;
    char* end = nullptr;
    if (line.rfind("FromPath ", 0) == 0) {
      note.fromPath = line.substr(9);
      path = true;
    } else if (line.rfind("Size ", 0) == 0) {
      note.size = std::strtoll(line.c_str() + 5, &end, 10);
      // Valid only when digits were read and nothing follows them.
      size = end && *end == '\0' && end != line.c_str() + 5;
    } else if (line.rfind("Time ", 0) == 0) {
      note.mtimeSec = std::strtoll(line.c_str() + 5, &end, 10);
      const char* rest = end;
      // Nanoseconds are parsed from where the seconds stopped: "Time 12 345" gives 12 and 345.
      note.mtimeNsec = static_cast<std::int32_t>(std::strtol(rest, &end, 10));
      // Valid only when a second number was read and nothing follows it.
      time = end && *end == '\0' && end != rest;
    }
  }
  // All three lines are required, unknown lines are ignored, and a repeated key keeps its last
  // value.
  if (!path || !size || !time || note.fromPath.empty()) return std::nullopt;
  return note;
}

void RemoveMoveNote(const std::string& folder, const std::string& id) {
  // A failed removal is ignored.
  if (IsJobId(id)) (void)host::Remove(folder + "\\" + id);
}

std::string RemoveMovedSource(const MoveNote& note) {
  const auto now = NoteOf(note.fromPath);
  if (!now) return "the source " + note.fromPath + " is gone or no longer a file, so nothing was removed";
  // Size, seconds and nanoseconds must all match the note, or the file is kept.
  if (now->size != note.size || now->mtimeSec != note.mtimeSec || now->mtimeNsec != note.mtimeNsec)
    return "the source " + note.fromPath + " changed after it was sent, so it was kept";
  // The path's drive and link checks run again right before deletion.
  if (std::string why = ExistingItemProblem(note.fromPath); !why.empty()) return why + ", so it was kept";
  // errno is cleared so a failed Remove that sets nothing reads as "unknown error".
  errno = 0;
  if (!host::Remove(note.fromPath)) return "the source " + note.fromPath + " could not be removed: " + ErrorText(errno);
  return {};
}

}  // namespace qor::transfer
