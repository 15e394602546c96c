#include "messaging/Messaging.h"
#include "messaging/MessagingState.h"

#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Prefix.h"

#include <algorithm>

namespace qor::msg {

namespace detail {

std::string& OskaDirectory() {
  static std::string directory;
  return directory;
}

void ForgetOskaDirectory() { OskaDirectory().clear(); }

bool IsOneLine(std::string_view text) { return text.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace detail

void InitOska() { detail::OskaDirectory() = db::Query(db::kFileLoc, "OSKA_COMM"); }

const std::string& MessagingDirectory() { return detail::OskaDirectory(); }

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return s;
}

}  // namespace

void SendText(const std::string& processName, const std::string& targetComputer,
              const std::string& text) {
  std::string& directory = detail::OskaDirectory();
  if (directory.empty()) InitOska();
  // No messaging directory, no delivery: a numbered file must not land in the program
  // directory just because the name had no folder in front of it.
  if (host::Trim(directory).empty()) return;
  if (!detail::IsOneLine(targetComputer) || !detail::IsOneLine(processName)) return;

  std::string message;
  const std::string lowered = Lower(targetComputer);
  if (lowered != "[don't]" && lowered != "[don't!]") message += "ToName " + targetComputer + "\r\n";
  if (!processName.empty()) message += "FromFileLoc \"" + processName + " interface\"\r\n";
  message += text + "\r\n";

  std::string file = db::NextFreeNumberedName(directory);
  cfp::WriteEntry(file, message);
}

}  // namespace qor::msg
