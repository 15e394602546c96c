#include "messaging/Messaging.h"
#include "messaging/MessagingState.h"

#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "host/Prefix.h"
#include "status/Status.h"

namespace qor::messaging {

namespace {

void SetLastSource(std::string source) {
  MessagingState::Guard guard;
  MessagingState::Get().lastSource = std::move(source);
}

// One entry of an input file as a message: its sender and text; "!" (a console user asking
// whether anyone is there) answered here and given as an empty text.
Received Interpret(const std::string& entry) {
  Received r;
  if (host::Upper(entry).find("SET SOURCE") == std::string::npos) {
    r.source = kUnspecifiedComputer;
    r.text = entry;
  } else {
    // The text holds a source line; one that does not open it names this computer.
    cfp::SourcedText parts = cfp::SplitSource(entry, status::LocalId());
    r.source = std::move(parts.Source);
    r.text = std::move(parts.Text);
  }
  if (host::Trim(r.text) == "!") {
    std::string from;
    (void)SendConsole(from, r.source, "User:!!");
    r.text.clear();
  }
  return r;
}

}  // namespace

std::string LastSource() {
  MessagingState::Guard guard;
  return MessagingState::Get().lastSource;
}

std::string InterfaceFileOf(const std::string& appName, bool record) {
  const std::string key = appName + " interface";
  std::string path = databank::Query(databank::kFileLoc, key);
  if (!host::Trim(path).empty()) return path;
  const std::string app(host::Trim(appName));
  if (app.empty() || !record) return "";
  path = host::ProgramDirOf(app) + "\\" + app + ".interface.POF";
  (void)databank::Set(databank::kFileLoc, key, path);
  return path;
}

std::string ReceiveNext(const std::string& appName) {
  std::string path = InterfaceFileOf(appName, false);
  if (host::Trim(path).empty()) {
    // The family finds this program's input file through FileLoc: name the default on the
    // first call so that the console can deliver from now on. Nothing can be waiting yet.
    (void)InterfaceFileOf(appName);
    return "";
  }

  const std::string resolved = cfp::ResolveInterfacePath(path);
  const auto info = host::Stat(resolved);
  if (!info || info->isDir || info->size == 0) return "";

  const std::string entry = cfp::ReadTopEntry(path);
  // An entry without body lines reads as empty; it is removed all the same, since it would
  // otherwise block the queue. The file itself says so, so that an empty read for any other
  // reason (a file that cannot be opened) never drops a real entry.
  if (!entry.empty() || cfp::TopEntryHasNoBody(path)) cfp::DeleteTopEntry(path);
  Received r = Interpret(entry);
  SetLastSource(r.source);
  return std::move(r.text);
}

std::vector<Received> ReceiveBatch(const std::string& appName, std::size_t max, std::int64_t maxBytes) {
  std::vector<Received> out;
  std::string path = InterfaceFileOf(appName, false);
  if (host::Trim(path).empty()) {
    (void)InterfaceFileOf(appName);  // as in ReceiveNext: name the default for the console
    return out;
  }
  const auto info = host::Stat(cfp::ResolveInterfacePath(path));
  if (!info || info->isDir || info->size == 0) return out;
  for (const auto& entry : cfp::TakeEntries(path, max, maxBytes)) out.push_back(Interpret(entry));
  return out;
}

host::Result SendConsole(std::string& sourceComputer, const std::string& toComputer,
                         const std::string& text) {
  using Code = host::Result::Code;
  if (sourceComputer.empty()) sourceComputer = kUnspecifiedComputer;
  const std::string what = "Console text for [" + toComputer + "]";
  // The target stands inside the one command line; a line end in it would let whoever chose
  // the address append commands of their own.
  if (!detail::IsOneLine(toComputer)) return cfp::Failure(Code::Refused, what, "the computer's name holds a line end");
  std::string inputPath = databank::Query(databank::kFileLoc, "QORC PO Input");
  std::string command;
  if (!toComputer.empty() && toComputer != kUnspecifiedComputer)
    command = "SENDTO [" + toComputer + "] " + text;
  else
    command = "DO " + text;
  const std::string_view given = host::Trim(sourceComputer);
  const bool unknown = given.empty() || given == kUnspecifiedComputer;
  const std::string entry = cfp::AddSource(sourceComputer, command, unknown ? status::LocalId() : std::string());
  if (host::Trim(inputPath).empty()) return cfp::Failure(Code::Unavailable, what, "FileLoc names no \"QORC PO Input\"");
  return cfp::WriteEntry(inputPath, entry);
}

host::Result SendConsole(const std::string& sourceComputer, const std::string& toComputer,
                         const std::string& text) {
  std::string source = sourceComputer;
  return SendConsole(source, toComputer, text);
}

host::Result Reply(const std::string& text) {
  std::string source = status::LocalId();
  return SendConsole(source, LastSource(), text);
}

void ResetForTests() {
  MessagingState::Guard guard;
  MessagingState::Get().Reset();
}

}  // namespace qor::messaging
