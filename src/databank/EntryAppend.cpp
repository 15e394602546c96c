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
  char last = 0;
  if (size > 0 && f->ReadAt(&last, 1, size - 1) == 1 && last != '\n' && last != '\r') {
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
