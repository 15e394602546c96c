#pragma once
// Reads a databank file with a few large reads and walks its lines with memchr, without a
// system call or an allocation per line. A line ends at CR LF or at a lone CR; a lone LF is
// part of the line; the last line need not have an ending.
#include "host/File.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qor::db {

class DatabankReader {
 public:
  struct Line {
    std::string_view text;
    std::int64_t start = 0;  // byte offset of the line's first character, from 0
    bool hadEnding = false;
  };

  // Opens the databank (Windows path) for reading; empty when it cannot be opened.
  static std::optional<DatabankReader> Open(const std::string& winPath);
  static std::optional<DatabankReader> OpenHost(const std::string& hostPath);

  int number() const { return file_.number(); }
  int fd() const { return file_.fd(); }
  // Reads the whole file; false on a read error (what was read stays available).
  bool Load();
  bool Next(Line& line);
  // Whether the file's last byte ends a line (true for an empty file).
  bool EndsWithLineEnd() const;
  void Close() { file_.Close(); }

 private:
  explicit DatabankReader(host::File f) : file_(std::move(f)) {}
  host::File file_;
  std::unique_ptr<char[]> buf_;
  std::size_t size_ = 0;
  std::size_t pos_ = 0;
};

// Entry-line helpers shared by the reads and the rewrites: the key is the text before the
// first "=", the value the text after it, both trimmed of blanks.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value);
// Whether the line is an entry line whose trimmed key equals upperKey without regard to case.
bool KeyIs(std::string_view line, std::string_view upperKey);

}  // namespace qor::db
