#include "messaging/Messaging.h"

#include "host/Prefix.h"
#include "status/Status.h"

namespace qor::messaging {

bool IsThisComputer(std::string_view address) {
  const std::string_view trimmed = host::Trim(address);
  if (trimmed == kUnspecifiedComputer) return true;
  return host::Upper(trimmed) == host::Upper(host::Trim(status::LocalId()));
}

std::string MakeUrl(std::string_view computer, std::string_view path) {
  std::string url = "qor://";
  url.append(computer);
  url += '/';
  url.append(path);
  return url;
}

UrlParts ParseUrl(const std::string& url) {
  if (MessagingDirectory().empty()) InitOska();
  UrlParts parts;
  const std::size_t colon = url.find(':');
  if (colon == std::string::npos) return parts;
  parts.Protocol = url.substr(0, colon);
  // Without "//" the text after the first character stands in, so a plain "C:\x" parses as
  // protocol "C" and path ":\x"; callers tell paths from URLs before they parse.
  const std::size_t slashes = url.find("//");
  const std::string rest = slashes == std::string::npos ? url.substr(1) : url.substr(slashes + 2);
  const std::size_t slash = rest.find('/');
  if (slash == std::string::npos) {
    parts.Computer = status::LocalId();
    parts.Path = rest;
  } else {
    parts.Computer = rest.substr(0, slash);
    parts.Path = rest.substr(slash + 1);
  }
  return parts;
}

}  // namespace qor::messaging
