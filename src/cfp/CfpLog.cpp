#include "cfp/Cfp.h"

#include "host/Clock.h"
#include "host/Environment.h"
#include "host/File.h"
#include "host/FileOps.h"

#include <atomic>

namespace qor::cfp {
namespace {
std::atomic<bool> g_logOn{false};
}  // namespace

void WriteLog(const std::string& logName, const std::string& message) {
  std::string path = logName;
  if (path.find(':') == std::string::npos) path = host::ProgramDir() + "\\" + path;
  if (path.find('.') == std::string::npos) path += ".log";
  AppendLine(path, host::LogLine(message));
}

void AppendLine(std::string& path, const std::string& line) {
  path = ResolveInterfacePath(path);
  auto f = host::File::Open(path, host::File::Mode::Append);
  if (!f) return;
  // One write per line, so programs sharing the log interleave whole lines.
  (void)f->Write(line + "\r\n");
}

void StartCfpLog(bool keepPrevious) {
  const std::string log = host::ProgramDir() + "\\" + kCfpLogName;
  const std::string previous = log + ".x";
  if (keepPrevious) {
    if (host::Exists(previous)) (void)host::Remove(previous);
    if (host::Exists(log)) (void)host::Rename(log, previous);
  } else if (host::Exists(log)) {
    (void)host::Remove(log);
  }
  g_logOn = true;
}

void SetCfpLog(bool on) { g_logOn = on; }

bool CfpLogOn() { return g_logOn; }

void LogCfp(const std::string& message) {
  if (g_logOn) WriteLog(kCfpLogName, message);
}

}  // namespace qor::cfp
