#include "browse/Protocol.h"

#include "host/Prefix.h"

#include <algorithm>

namespace qor::browse {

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
  if (name.find_first_of("\r\n") != std::string_view::npos) return false;
  return !startsLine || name.substr(0, 3) != "---";
}

std::string DirectoryListAnswer(std::string_view path, const std::vector<std::string>& subdirNames,
                                const LeftOut& leftOut) {
  std::string r = "KELO: Directory list,";
  r.append(path).append(",\\,.,..,");
  for (const auto& n : subdirNames) {
    const std::string_view name = host::FileNamePart(n);
    if (!NameCanTravel(name, false)) {
      if (leftOut) leftOut(std::string(name));
      continue;
    }
    r.append(name).push_back(',');
  }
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

std::vector<std::string> SplitEntries(std::string_view list) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] != ',') continue;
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
  for (long long top = static_cast<long long>(itemCount); top >= 1; top -= kChunkSpan) {
    const long long lo = std::max<long long>(1, top - kChunkSpan);
    ranges.emplace_back(static_cast<std::size_t>(lo - 1), static_cast<std::size_t>(top));
  }
  return ranges;
}

}  // namespace qor::browse
