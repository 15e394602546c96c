/*
 * Keeps the messaging module's shared state behind one lock and writes messages as numbered files
 * into the OSKA_COMM directory that FileLoc names. InitOska and MessagingDirectory fill and read
 * that cached directory. SendText fills the cache when it is empty, builds the message's header
 * lines and text, and hands them to cfp::WriteEntry.
 */
#include "messaging/Messaging.h"
#include "messaging/MessagingState.h"

#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Prefix.h"

#include <algorithm>
#include <cassert>

namespace qor::messaging {

host::ModuleLock& MessagingState::Lock() {
  static host::ModuleLock lock;
  return lock;
}

MessagingState& MessagingState::Get() {
  static MessagingState state;
  // Enforced only in builds with assertions enabled; callers must hold a MessagingState::Guard
  // first.
  assert(Lock().HeldByThisThread() && "messaging state used without holding its lock");
  return state;
}

namespace detail {

bool IsOneLine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace detail

void InitOska() {
  // The databank is queried before the lock is taken, so the lock covers only the assignment.
  std::string directory = databank::Query(databank::kFileLoc, "OSKA_COMM");
  MessagingState::Guard guard;
  MessagingState::Get().oskaDirectory = std::move(directory);
}

std::string MessagingDirectory() {
  MessagingState::Guard guard;
  return MessagingState::Get().oskaDirectory;
}

namespace {

std::string Lower(std::string s) {
  // Lower-cases ASCII only, unaffected by the locale.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return s;
}

}  // namespace

host::Result SendText(const std::string& processName, const std::string& targetComputer,
                      const std::string& text) {
  using Code = host::Result::Code;
  if (MessagingDirectory().empty()) InitOska();
  std::string directory = MessagingDirectory();
  const std::string what = "Message for [" + targetComputer + "]";
  // No messaging directory, no delivery: a numbered file must not land in the program
  // directory just because the name had no folder in front of it.
  if (host::Trim(directory).empty()) return cfp::Failure(Code::Unavailable, what, "FileLoc names no \"OSKA_COMM\"");
  if (!detail::IsOneLine(targetComputer) || !detail::IsOneLine(processName))
    return cfp::Failure(Code::Refused, what, "a computer or program name holds a line end");

  std::string message;
  const std::string lowered = Lower(targetComputer);
  // Adds no ToName line for the targets "[don't]" and "[don't!]" in any letter case; every line of
  // the message ends in CR LF.
  if (lowered != "[don't]" && lowered != "[don't!]") message += "ToName " + targetComputer + "\r\n";
  if (!processName.empty()) message += "FromFileLoc \"" + processName + " interface\"\r\n";
  message += text + "\r\n";

  std::string file = databank::NextFreeNumberedName(directory);
  {
    MessagingState::Guard guard;
    MessagingState::Get().oskaDirectory = directory;
  }
  return cfp::WriteEntry(file, message);
}

}  // namespace qor::messaging
