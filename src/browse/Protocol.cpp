/*
 * Builds the texts peers exchange and reads them back: answers are a prefix plus comma-terminated
 * entries, and file records are split by ")", "]", ">" and CR LF. Every name passes NameCanTravel
 * before an answer carries it. A directory list that commas would break is preceded by an escaped
 * entries answer, which the reader turns back into entries and into the plain list to match
 * against. Long file lists go out in overlapping chunks, last first.
 */
#include "browse/Protocol.h"

#include "host/Prefix.h"

#include <algorithm>

namespace qor::browse {

// The word comes from the trimmed, upper-cased text, but the parameter is cut from the received
// text, since trimming moves the comma: " drive, C:" gives word "DRIVE" and parameter " C:".
// Without a comma the parameter stays empty.
Command ParseCommand(std::string_view received) {
  Command c;
  const std::string upper = host::Upper(host::Trim(received));
  const auto comma = upper.find(',');
  c.word = std::string(comma == std::string::npos ? upper : host::Trim(std::string_view(upper).substr(0, comma)));
  const auto rawComma = received.find(',');
  if (rawComma != std::string_view::npos) c.parameter = std::string(received.substr(rawComma + 1));
  return c;
}

std::string DriveRequest(std::string_view driveEntry) {
  return std::string("KELO: Drive, ").append(driveEntry);
}

std::string DirectoryRequest(std::string_view directory) {
  return std::string("KELO: Directory, ").append(directory);
}

std::string PendingFileNotice(std::string_view path) {
  return std::string("KELO: Pending file,").append(path);
}

std::string HelpReply() {
  std::string r = std::string("User:") + kTitle;
  for (const char* line : {": Drive, theDrive", ": Directory, theDirectory", ": Access please",
                           ": Drive list, theDriveList", ": Directory list, theDirectoryList",
                           ": File list, theFileList"}) {
    // Each usage line follows a CR LF and starts with the app name, as in "KELO: Drive, theDrive".
    r += "\r\n";
    r += kAppName;
    r += line;
  }
  return r;
}

std::string DriveListAnswer(const std::vector<std::string>& driveEntries) {
  std::string r = "KELO: Drive list,";
  for (const auto& e : driveEntries) r.append(e).push_back(',');
  return r;
}

bool NameCanTravel(std::string_view name, bool startsLine) {
  // A CR or LF anywhere rules a name out; the "---" prefix matters only for text that begins a
  // line.
  if (name.find_first_of("\r\n") != std::string_view::npos) return false;
  return !startsLine || name.substr(0, 3) != "---";
}

namespace {

bool PlainEntry(std::string_view name) { return name.find(',') == std::string_view::npos; }

std::string Escaped(std::string_view entry) {
  std::string r;
  for (char c : entry) {
    // "%" is escaped too, so a name holding "%2C" comes back as itself: "a%2C," becomes
    // "a%252C%2C".
    if (c == '%') r += "%25";
    else if (c == ',') r += "%2C";
    else r.push_back(c);
  }
  return r;
}

std::string Unescaped(std::string_view entry) {
  std::string r;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    // Only "%25", "%2C" and "%2c" with both code characters present are decoded; any other "%"
    // stays, so "a%2Cb" reads "a,b" and "50%" stays as it is.
    if (entry[i] == '%' && i + 2 < entry.size()) {
      const std::string_view code = entry.substr(i + 1, 2);
      if (code == "25" || code == "2C" || code == "2c") {
        r.push_back(code == "25" ? '%' : ',');
        i += 2;
        continue;
      }
    }
    r.push_back(entry[i]);
  }
  return r;
}

constexpr const char* kNavigation[] = {"\\", ".", ".."};

}  // namespace

std::string DirectoryListAnswer(std::string_view path, const std::vector<std::string>& subdirNames,
                                const LeftOut& leftOut) {
  std::string r = "KELO: Directory list,";
  r.append(path).append(",\\,.,..,");
  for (const auto& n : subdirNames) {
    // A name that cannot travel is reported; one holding a comma is dropped unreported.
    const std::string_view name = host::FileNamePart(n);
    if (!NameCanTravel(name, false)) {
      if (leftOut) leftOut(std::string(name));
      continue;
    }
    if (!PlainEntry(name)) continue;
    r.append(name).push_back(',');
  }
  return r;
}

std::string DirectoryEntriesAnswer(std::string_view path, const std::vector<std::string>& subdirNames) {
  // Wanted only when the path or a sendable name holds a comma. Unsendable names are skipped here
  // unreported, since the directory list sent after this answer reports them.
  bool needed = !PlainEntry(path);
  std::string r = "KELO: Directory entries,";
  r.append(Escaped(path)).push_back(',');
  for (const char* e : kNavigation) r.append(e).push_back(',');
  for (const auto& n : subdirNames) {
    const std::string_view name = host::FileNamePart(n);
    if (!NameCanTravel(name, false)) continue;
    needed = needed || !PlainEntry(name);
    r.append(Escaped(name)).push_back(',');
  }
  return needed ? r : std::string();
}

DirectoryEntries ReadDirectoryEntries(std::string_view parameter) {
  DirectoryEntries d;
  auto entries = SplitEntries(parameter);
  if (entries.empty()) return d;
  d.path = Unescaped(entries[0]);
  for (std::size_t i = 1; i < entries.size(); ++i) d.entries.push_back(Unescaped(entries[i]));
  return d;
}

std::string PlainDirectoryList(const DirectoryEntries& whole) {
  // Rebuilds the parameter DirectoryListAnswer gives for these entries, with comma-holding ones
  // dropped, so a receiver can check that the list it got matches them.
  std::string r = whole.path + ",";
  for (const auto& e : whole.entries)
    if (PlainEntry(e)) r.append(e).push_back(',');
  return r;
}

void AppendFileRecord(std::string& out, const FileRow& row) {
  out.append(host::FileNamePart(row.text));
  out.push_back(')');
  out.append(row.size);
  out.push_back(']');
  out.append(row.type);
  out.push_back('>');
  out.append(row.modified);
  out.append("\r\n");
}

std::string FileListAnswer(const std::vector<FileRow>& rows, std::size_t first, std::size_t last,
                           const LeftOut& leftOut) {
  std::string r = "KELO: File list,";
  // A first at or past the clamped last yields just the header; rows that are not regular files
  // are skipped unreported.
  last = std::min(last, rows.size());
  for (std::size_t i = first; i < last; ++i) {
    if (!rows[i].regular) continue;
    // Records after the first start a line; the rule is the same for all, so that a file is
    // listed or not whatever chunk it falls into.
    const std::string_view name = host::FileNamePart(rows[i].text);
    if (!NameCanTravel(name, true)) {
      if (leftOut) leftOut(std::string(name));
      continue;
    }
    AppendFileRecord(r, rows[i]);
  }
  return r;
}

std::string TypeFromName(std::string_view name) {
  // The first dot decides: "a.tar.gz" gives "TAR.GZ file".
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  return host::Upper(name.substr(dot + 1)) + " file";
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether the received type text is the one the name gives. Letters beyond ASCII may have
// been upper-cased by the peer where this computer leaves them: any such byte matches any.
bool TypeMatches(std::string_view received, std::string_view expected) {
  if (received.size() != expected.size()) return false;
  for (std::size_t i = 0; i < received.size(); ++i) {
    const unsigned char a = static_cast<unsigned char>(received[i]), b = static_cast<unsigned char>(expected[i]);
    if (a >= 0x80 && b >= 0x80) continue;
    const auto up = [](unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; };
    if (up(a) != up(b)) return false;
  }
  return true;
}

// Where the digits of a Size field that starts at `from` end, when a "]" follows them.
std::optional<std::size_t> SizeEnd(std::string_view r, std::size_t from) {
  std::size_t j = from;
  while (j < r.size() && IsDigit(r[j])) ++j;
  // Needs at least one digit, then "]": from 0, "12]x" ends at 2, while "]x" and "12x" give none.
  if (j == from || j >= r.size() || r[j] != ']') return std::nullopt;
  return j;
}

}  // namespace

std::optional<FileRecord> SplitFileRecord(std::string_view r, bool ended) {
  // rest yields Last Modified only when the record's CR came, so a record cut short has none.
  const auto field = [&](std::size_t from, std::size_t to) { return std::string(r.substr(from, to - from)); };
  const auto rest = [&](std::size_t from) {
    return ended ? std::optional<std::string>(std::string(r.substr(from))) : std::nullopt;
  };
  // The split whose Size is digits and whose Type is the name's. Two can fit only when the
  // later Last Modified holds a ">" (a date never does): the one without wins.
  std::optional<FileRecord> fit;
  for (std::size_t i = r.find(')'); i != std::string_view::npos; i = r.find(')', i + 1)) {
    const auto j = SizeEnd(r, i + 1);
    if (!j) continue;
    const std::string_view name = r.substr(0, i);
    const std::string fromName = TypeFromName(name);
    // A name without a dot may have either fixed type, so both are tried.
    for (std::string_view type : fromName.empty() ? std::vector<std::string_view>{"Unkown", "QOR databank"}
                                                  : std::vector<std::string_view>{fromName}) {
      // k is where ">" must follow Type: in "a).txt)5]TXT file>t" the ")" at 1 has no digits after
      // it, while the one at 6 gives Size "5", Type "TXT file", k = 17 and name "a).txt".
      const std::size_t k = *j + 1 + type.size();
      if (k >= r.size() || r[k] != '>' || !TypeMatches(r.substr(*j + 1, type.size()), type)) continue;
      FileRecord f{std::string(name), field(i + 1, *j), field(*j + 1, k), rest(k + 1)};
      // A split with no later ">" wins at once; otherwise the first fitting split is kept in case
      // no such split turns up.
      if (r.find('>', k + 1) == std::string_view::npos) return f;
      if (!fit) fit = std::move(f);
    }
  }
  if (fit) return fit;
  // Types of another rule: the first name followed by a Size of digits; Type runs to the last
  // ">", since a date holds none.
  for (std::size_t i = r.find(')'); i != std::string_view::npos; i = r.find(')', i + 1)) {
    const auto j = SizeEnd(r, i + 1);
    // Type runs to the last ">" of the record, which must lie past the Size's "]".
    const std::size_t k = j ? r.rfind('>') : std::string_view::npos;
    if (!j || k == std::string_view::npos || k < *j) continue;
    return FileRecord{field(0, i), field(i + 1, *j), field(*j + 1, k), rest(k + 1)};
  }
  // Neither: each field ends at the first of its separators after the one before.
  const std::size_t i = r.find(')');
  if (i == std::string_view::npos) return std::nullopt;
  // "n)x]y" gives name "n", Size "x" and no Type or Last Modified.
  FileRecord f{field(0, i), {}, {}, {}};
  const std::size_t j = r.find(']', i + 1);
  if (j == std::string_view::npos) return f;
  f.size = field(i + 1, j);
  const std::size_t k = r.find('>', j + 1);
  if (k == std::string_view::npos) return f;
  f.type = field(j + 1, k);
  f.modified = rest(k + 1);
  return f;
}

std::vector<std::string> SplitEntries(std::string_view list) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] != ',') continue;
    // "a,b,c" gives "a" and "b"; "," gives one empty entry.
    entries.emplace_back(list.substr(start, i - start));
    start = i + 1;
  }
  return entries;
}

bool IsFullPath(std::string_view entry) {
  return entry.size() >= 3 && entry[1] == ':' && entry[2] == '\\';
}

std::vector<std::pair<std::size_t, std::size_t>> ChunkRanges(std::size_t itemCount) {
  // One-based items top-10..top for top = n, n-10, ... while top >= 1.
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  // Signed counting lets top - kChunkSpan fall below 1 without wrapping; 25 items give [14,25),
  // [4,15) and [0,5), each neighbouring pair sharing one index.
  for (long long top = static_cast<long long>(itemCount); top >= 1; top -= kChunkSpan) {
    const long long lo = std::max<long long>(1, top - kChunkSpan);
    ranges.emplace_back(static_cast<std::size_t>(lo - 1), static_cast<std::size_t>(top));
  }
  return ranges;
}

}  // namespace qor::browse
