/*
 * Builds each log name into a full path and appends each line with a single write. The CFP log's
 * on/off switch lives in the shared module state and is read and set under its lock. StartCfpLog
 * sets the previous run's log aside before turning the switch on, while Failure writes its line
 * whatever the switch says.
 */
#include "cfp/Cfp.h"
#include "cfp/CfpState.h"

#include "host/Clock.h"
#include "host/Environment.h"
#include "host/File.h"
#include "host/FileOps.h"

namespace qor::cfp {

void WriteLog(const std::string& logName, const std::string& message) {
  std::string path = logName;
  // A name without a drive colon lies in the program directory, so "CFP_use.log" becomes program
  // directory + "\CFP_use.log".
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
    // The old ".x" copy goes first so that the rename has a free name; a step that fails is
    // ignored.
    if (host::Exists(previous)) (void)host::Remove(previous);
    if (host::Exists(log)) (void)host::Rename(log, previous);
  } else if (host::Exists(log)) {
    (void)host::Remove(log);
  }
  SetCfpLog(true);
}

void SetCfpLog(bool on) {
  CfpState::Guard guard;
  CfpState::Get().logOn = on;
}

bool CfpLogOn() {
  CfpState::Guard guard;
  return CfpState::Get().logOn;
}

void LogCfp(const std::string& message) {
  if (CfpLogOn()) WriteLog(kCfpLogName, message);
}

host::Result Failure(host::Result::Code code, const std::string& what, const std::string& reason) {
  // Shown on one line of the log, whatever the text held.
  std::string line = what + " ==>> FAILED: " + reason;
  for (char& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  WriteLog(kCfpLogName, line);
  return host::Result::Fail(code, reason);
}

}  // namespace qor::cfp
