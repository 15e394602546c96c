#pragma once
// Reads a databank file with large reads and walks its lines with memchr, without a system
// call or an allocation per line, in bounded memory: any file may be asked for a key (the
// local browser asks every file without a dot in its name whether it is a databank). A line
// ends at CR LF or at a lone CR; a lone LF is part of the line; the last line need not have an
// ending. A line's text stays valid until the next call of Next.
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
  // Reads the first block; false on a read error. Later read errors end the lines early
  // and make failed() true.
  bool Load();
  bool Next(Line& line);
  bool failed() const { return failed_; }
  void Close() { file_.Close(); }

 private:
  explicit DatabankReader(host::File f) : file_(std::move(f)) {}
  bool Fill();
  host::File file_;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_ = 0;
  std::size_t size_ = 0;  // bytes held in buf_
  std::size_t pos_ = 0;   // next unread byte in buf_
  std::int64_t consumed_ = 0;  // file offset of buf_[0]
  bool eof_ = false;
  bool failed_ = false;
};

// Entry-line helpers shared by the reads and the rewrites: the key is the text before the
// first "=", the value the text after it, both trimmed of blanks.
bool SplitEntry(std::string_view line, std::string_view& key, std::string_view& value);
// Whether the line is an entry line whose trimmed key equals upperKey without regard to case.
bool KeyIs(std::string_view line, std::string_view upperKey);

}  // namespace qor::db
