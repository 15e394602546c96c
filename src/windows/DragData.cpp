/*
 * Converts dragged rows between the family's plain text and the desktop's text/uri-list. For a
 * drag out, TextDragData joins the entries, and UriListOf maps Windows paths to host paths,
 * resolves their links and percent-encodes them into file URLs. For a drop, ReadTextDragData
 * splits text at any line end, and ReadUriList turns each file URL of this machine back into a
 * Windows path or a refused item. The last three functions examine single entries and names.
 */
#include "windows/DragData.h"

#include "host/Prefix.h"

#include <cctype>
#include <filesystem>

namespace qor::windows {
namespace {

bool HasControl(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "" when an escape is malformed; `ok` tells that apart from an empty text.
std::string PercentDecode(std::string_view s, bool& ok) {
  std::string out;
  ok = true;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    // An escape needs two characters after the '%': "%41" gives "A", while "%4" at the end or
    // "%G1" makes the whole text fail.
    const bool whole = i + 2 < s.size();
    const int hi = whole ? HexValue(s[i + 1]) : -1;
    const int lo = whole ? HexValue(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) {
      ok = false;
      return {};
    }
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

std::string PercentEncode(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Letters, digits, "-._~" and "/" stay, and every other byte becomes %XX: "/tmp/a b" becomes
    // "/tmp/a%20b". Each byte of a multi-byte character is escaped on its own.
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

// The host path of a file URL of this machine; "" when it names another host or no path.
std::string HostPathOfFileUrl(std::string_view url, bool& ok) {
  ok = false;
  if (url.size() < 5 || host::Upper(url.substr(0, 5)) != "FILE:") return {};
  std::string_view rest = url.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    const std::string_view authority = rest.substr(0, slash);
    if (!authority.empty() && !host::EqualsNoCase(authority, "localhost")) return {};
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest[0] != '/') return {};
  // A query or fragment is no part of a file's path.
  const auto cut = rest.find_first_of("?#");
  // The cut comes before decoding, so an escaped "%23" stays part of the name.
  if (cut != std::string_view::npos) rest = rest.substr(0, cut);
  return PercentDecode(rest, ok);
}

}  // namespace

std::string TextDragData(const std::vector<std::string>& entries) {
  std::string out;
  for (const auto& e : entries) out += e + "\r\n";
  return out;
}

std::vector<std::string> ReadTextDragData(std::string_view text) {
  std::vector<std::string> entries;
  std::string current;
  auto end = [&] {
    if (!current.empty()) entries.push_back(std::move(current));
    current.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r') {
      end();
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      end();
    } else {
      current.push_back(c);
    }
  }
  end();
  return entries;
}

std::string UriListOf(const std::vector<std::string>& winPaths) {
  std::string out;
  for (const auto& p : winPaths) {
    const std::string hostPath = host::HostPath(p);
    if (hostPath.empty()) continue;
    // Through the drive's link to the folder it stands for: the path other programs know.
    std::error_code ec;
    // weakly_canonical resolves the links in the part of the path that exists. A failure, or a
    // result that is not absolute, leaves the path out.
    const std::string real = std::filesystem::weakly_canonical(hostPath, ec).string();
    if (ec || real.empty() || real[0] != '/') continue;
    out += "file://" + PercentEncode(real) + "\r\n";
  }
  return out;
}

UriListEntries ReadUriList(std::string_view uriList) {
  UriListEntries r;
  std::size_t i = 0;
  while (i < uriList.size()) {
    std::size_t j = uriList.find_first_of("\r\n", i);
    if (j == std::string_view::npos) j = uriList.size();
    const std::string_view line = host::Trim(uriList.substr(i, j - i));
    i = j + 1;
    // Blank lines and lines starting with '#' are skipped. A CR LF pair yields a line and then an
    // empty one, which is skipped as well.
    if (line.empty() || line[0] == '#') continue;
    bool ok = false;
    const std::string hostPath = HostPathOfFileUrl(line, ok);
    // Decoding can produce a control character ("%0A" gives an LF), so the check runs on the
    // decoded path.
    if (!ok || HasControl(hostPath)) {
      r.refused.emplace_back(line);
      continue;
    }
    std::string win = host::WinPath(hostPath);
    if (win.empty()) {
      r.refused.push_back(hostPath);
      continue;
    }
    r.entries.push_back(std::move(win));
  }
  return r;
}

bool IsLocalEntry(std::string_view entry) { return entry.size() >= 3 && entry[1] == ':' && entry[2] == '\\'; }

std::string EntryFileName(std::string_view entry) { return std::string(host::FileNamePart(entry)); }

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (HasControl(name)) return false;
  return name.find_first_of("\\/") == std::string_view::npos;
}

}  // namespace qor::windows
