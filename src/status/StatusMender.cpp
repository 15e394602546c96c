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
  std::string p(host::Trim(databank::Query(databank::kFileLoc, "STATUS")));
  if (p.empty()) p = databank::TemporaryDirectory() + "\\STATUS";
  return p;
}

void StatusMender::MarkRunning(const std::string& statusPath, bool running) {
  const std::string app = status::kMender;
  if (!running) {
    (void)databank::Set(statusPath, app + " running", "No");
    return;
  }
  const auto now = host::Now();
  (void)databank::Set(statusPath, app + " running", "Yes");
  (void)databank::Set(statusPath, app + " last login date", host::DateText(now));
  (void)databank::Set(statusPath, app + " last login time", host::TimeText(now));
  (void)databank::Set(statusPath, app + " path", host::ProgramDir() + "\\" + "mender.EXE");
}

MendResult StatusMender::Mend(const std::string& statusPath) {
  MendResult r;
  const auto before = host::Stat(statusPath);
  if (!before || before->isDir) {
    r.problem = "no STATUS databank at " + statusPath;
    return r;
  }
  // The store's own rewrite: under the lock every writer takes, and a crash leaves the old or
  // the new file whole.
  std::set<std::string> seen;
  const host::Result rewritten = databank::RewriteDatabank(statusPath, [&](std::string_view line) {
    ++r.linesBefore;
    if (line.find('=') == std::string_view::npos) return false;  // blank or no entry
    const std::string text(line);
    const std::string key = host::Upper(databank::KeyPart(text));
    if (key.empty()) return false;
    if (!seen.insert(key).second) return false;  // a later duplicate: reads never reach it
    // An empty value reads as no entry at all.
    if (databank::ValuePart(text).empty()) return false;
    ++r.linesKept;
    return true;
  });
  r.bytesBefore = before->size;
  if (!rewritten) {
    r.problem = "cannot rewrite STATUS: " + rewritten.reason();
    return r;
  }
  if (auto after = host::Stat(statusPath)) r.bytesAfter = after->size;
  r.done = true;
  return r;
}

}  // namespace qor::status
