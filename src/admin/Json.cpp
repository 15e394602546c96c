#include "admin/Json.h"

#include "host/Prefix.h"

#include <cstdio>

namespace qor::admin {

std::string JsonString(std::string_view s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char buf[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (c < 0x80) out += static_cast<char>(c);
    else if (const std::size_t n = host::Utf8Length(s, i)) {
      out.append(s.substr(i, n));
      i += n;
      continue;
    } else {
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    }
    ++i;
  }
  return out + "\"";
}

}  // namespace qor::admin
