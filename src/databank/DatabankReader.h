#pragma once
// A databank file opened for reading, walked line by line with the host layer's line reader:
// large reads, bounded memory, whatever the file holds (the local browser asks every file
// without a dot in its name whether it is a databank). A line's text stays valid until the
// next call of Next.
#include "host/File.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qor::databank {

class DatabankReader {
 public:
  using Line = host::LineReader::Line;

  // Opens the databank (Windows path) for reading; empty when it cannot be opened.
  static std::optional<DatabankReader> Open(const std::string& winPath);
  static std::optional<DatabankReader> OpenHost(const std::string& hostPath);

  int number() const { return file_.number(); }
  int fd() const { return file_.fd(); }
  // Reads the first block; false on a read error. Later read errors end the lines early
  // and make failed() true.
  bool Load();
  bool Next(Line& line) { return lines_ && lines_->Next(line); }
  bool failed() const { return lines_ && lines_->failed(); }
  void Close() { file_.Close(); }

 private:
  explicit DatabankReader(host::File f) : file_(std::move(f)) {}
  host::File file_;
  std::optional<host::LineReader> lines_;
};

// Entry-line helpers shared by the reads and the rewrites: the key is the text before the
// first "=", the value the text after it, both trimmed of blanks.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value);
// Whether the line is an entry line whose trimmed key equals upperKey without regard to case.
bool KeyIs(std::string_view line, std::string_view upperKey);

}  // namespace qor::databank
