/*
 * Checks a target before any data moves, builds the numbered names KeepBoth tries, and moves a
 * finished file into place as IfExists says. Empty or "Replace" takes a plain rename over any file
 * there. "KeepBoth" and "Skip" use a rename that refuses an existing name, so a file that appeared
 * after TargetProblem passed is still not replaced.
 */
#include "transfer/Placement.h"

#include "host/FileOps.h"
#include "host/FileSystem.h"
#include "host/PeerFile.h"
#include "host/Prefix.h"
#include "transfer/BlockCopy.h"

#include <cerrno>
#include <cstdio>

namespace qor::transfer {

bool KnownIfExists(const std::string& v) { return v.empty() || v == "Replace" || v == "KeepBoth" || v == "Skip"; }

std::string NumberedName(const std::string& path, int n) {
  const size_t slash = path.find_last_of('\\');
  const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  // A dot in a folder name or at the name's start counts as no extension: "C:\x.d\f" with n 2
  // gives "C:\x.d\f (2)", and ".cfg" gives ".cfg (2)".
  if (dot == std::string::npos || dot <= nameAt) dot = path.size();
  return path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
}

std::string TargetProblem(const std::string& to, const std::string& ifExists, bool* skipped) {
  if (skipped) *skipped = false;
  if (host::HostPath(to).empty()) return "no such drive: " + to;
  const std::string folder(host::DirectoryPart(to));
  if (!host::IsDirectory(folder)) return "target folder missing: " + folder;
  if (host::IsDirectory(to)) return "target is a folder: " + to;
  // Under Skip, any existing entry there, not only a file, stops the job.
  if (ifExists == "Skip" && host::KindOf(to) != host::EntryKind::Missing) {
    if (skipped) *skipped = true;
    return "a file already exists at " + to;
  }
  return {};
}

std::string Place(const std::string& fromHost, const std::string& to, const std::string& ifExists,
                  const std::string& what, JobTracker& track) {
  const std::string target = host::HostPath(to);
  if (ifExists.empty() || ifExists == "Replace") {
    // A request that could not say replaces, as it always did.
    if (std::rename(fromHost.c_str(), target.c_str()) == 0) return to;
    return track.Fail(what, "cannot move into place: " + PlainError(errno)), std::string{};
  }
  // Never over an existing file: the no-replace rename refuses one, even one that appeared
  // a moment ago.
  const int tries = ifExists == "KeepBoth" ? 1000 : 1;
  for (int n = 1; n <= tries; ++n) {
    const std::string candidate = n == 1 ? to : NumberedName(to, n);
    if (host::hostfs::Rename(fromHost, host::HostPath(candidate))) return candidate;
    const int e = errno;
    // Only a taken name moves on to the next number; any other error fails at once.
    if (e != EEXIST && e != ENOTEMPTY) return track.Fail(what, "cannot move into place: " + PlainError(e)), std::string{};
  }
  // Skip made its single try and found the name taken.
  if (ifExists == "Skip") return track.Skip(what, "a file already exists at " + to), std::string{};
  return track.Fail(what, "no free name beside " + to), std::string{};
}

}  // namespace qor::transfer
