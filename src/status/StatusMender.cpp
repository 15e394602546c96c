#include "status/StatusMender.h"

#include "databank/Databank.h"
#include "host/Clock.h"
#include "host/Environment.h"
#include "host/File.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "status/Status.h"

#include <cerrno>
#include <cstring>
#include <set>

namespace qor::status {

std::string StatusMender::StatusPathFromFileLoc() {
  // Not through the STATUS module: locating STATUS there runs the size check, which would
  // start Mender again to repair the very file this Mender is about to repair.
  std::string p(host::Trim(db::Query(db::kFileLoc, "STATUS")));
  if (p.empty()) p = db::TemporaryDirectory() + "\\STATUS";
  return p;
}

void StatusMender::MarkRunning(const std::string& statusPath, bool running) {
  const std::string app = status::kMender;
  if (!running) {
    (void)db::Set(statusPath, app + " running", "No");
    return;
  }
  const auto now = host::Now();
  (void)db::Set(statusPath, app + " running", "Yes");
  (void)db::Set(statusPath, app + " last login date", host::DateText(now));
  (void)db::Set(statusPath, app + " last login time", host::TimeText(now));
  (void)db::Set(statusPath, app + " path", host::ProgramDir() + "\\" + "mender.EXE");
}

MendResult StatusMender::Mend(const std::string& statusPath) {
  MendResult r;
  const auto before = host::Stat(statusPath);
  if (!before || before->isDir) {
    r.problem = "no STATUS databank at " + statusPath;
    return r;
  }
  // The same lock every program takes for a whole-file rewrite: rename to the swap path, copy
  // back what stays, delete the swap file. An entry another program appends meanwhile lands in
  // the new file and survives.
  const std::string swap = db::AllocateSwap(statusPath);
  if (!host::Rename(statusPath, swap)) {
    r.problem = std::string("cannot move STATUS to its swap file: ") + std::strerror(errno);
    return r;
  }
  auto in = host::File::Open(swap, host::File::Mode::Read);
  if (!in) {
    r.problem = "cannot read the swap file " + swap;
    (void)host::Rename(swap, statusPath);
    return r;
  }
  std::string kept;
  std::set<std::string> seen;
  {
    host::LineReader reader(*in);
    std::string line;
    while (reader.Next(line)) {
      ++r.linesBefore;
      if (line.find('=') == std::string::npos) continue;  // blank or no entry
      const std::string key = host::Upper(db::KeyPart(line));
      if (key.empty()) continue;
      if (!seen.insert(key).second) continue;  // a later duplicate: reads never reach it
      // An empty value reads as no entry at all.
      if (db::ValuePart(line).empty()) continue;
      kept += line;
      kept += "\r\n";
      ++r.linesKept;
    }
  }
  in->Close();
  r.bytesBefore = before->size;
  if (!host::Append(statusPath, kept)) {
    // Put the old file back rather than leave a half-written one.
    r.problem = std::string("cannot write STATUS: ") + std::strerror(errno);
    (void)host::Remove(statusPath);
    if (!host::Rename(swap, statusPath)) r.problem += "; the old file stays at " + swap;
    return r;
  }
  (void)host::Remove(swap);
  if (auto after = host::Stat(statusPath)) r.bytesAfter = after->size;
  r.done = true;
  return r;
}

}  // namespace qor::status
