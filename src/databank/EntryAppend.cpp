#include "databank/EntryAppend.h"

#include "host/File.h"

namespace qor::db {

AppendOutcome AppendLines(const std::string& winPath, std::string_view lines) {
  AppendOutcome out;
  auto f = host::File::OpenHost(FileProbe::HostPathOf(winPath), host::File::Mode::ReadAppend);
  if (!f) return out;
  const std::int64_t size = f->Size().value_or(0);
  std::string bytes;
  std::string_view toWrite = lines;
  // A line ends at CR LF or a lone CR; a lone LF is part of the line and ends nothing.
  char tail[2] = {0, 0};
  const std::int64_t n = size >= 2 ? 2 : size;
  const bool ended = n == 0 || f->ReadAt(tail, n, size - n) != n || tail[n - 1] == '\r' ||
                     (n == 2 && tail[0] == '\r' && tail[1] == '\n');
  if (!ended) {
    bytes.reserve(lines.size() + 2);
    bytes += "\r\n";
    bytes += lines;
    toWrite = bytes;
  }
  out.ok = f->Write(toWrite);
  out.after = FileProbe::OfDescriptor(f->fd());
  out.stillAtPath = StillAtPath(winPath, out.after);
  return out;
}

bool StillAtPath(const std::string& winPath, const FileProbe& written) {
  FileProbe now = FileProbe::Of(winPath);
  return now.exists && now.dev == written.dev && now.ino == written.ino;
}

}  // namespace qor::db
