#pragma once
// An open file that carries a process-wide file number: the smallest number from 1 up that
// no other file opened through this class holds. The logs report these numbers ("serial").
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qor::host {

class File {
 public:
  enum class Mode {
    Read,
    Append,
    ReadWrite,
    Create,      // truncate or create, write
    ReadAppend,  // appends (creating the file) and reads at positions, e.g. the last byte
  };

  static std::optional<File> Open(std::string_view winPath, Mode mode);
  static std::optional<File> OpenHost(const std::string& hostPath, Mode mode);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int number() const { return number_; }
  int fd() const { return fd_; }
  void Close();

  // Reads up to n bytes at the current position; 0 at the end, -1 on error.
  std::int64_t Read(char* buf, std::int64_t n);
  std::int64_t ReadAt(char* buf, std::int64_t n, std::int64_t offset);
  [[nodiscard]] bool Write(std::string_view bytes);
  [[nodiscard]] bool WriteAt(std::string_view bytes, std::int64_t offset);
  std::optional<std::int64_t> Size() const;

  // The number the next Open would receive.
  static int PeekNextNumber();
  static int OpenCount();

 private:
  File(int fd, int number) : fd_(fd), number_(number) {}
  int fd_ = -1;
  int number_ = 0;
};

// The one line reader of the family's text files (databanks, interface files, logs): large
// reads, lines found with memchr, no system call or allocation per line, bounded memory
// whatever the file holds. A line ends at CR LF or at a lone CR; a lone LF is part of the
// line; the last line need not have an ending. It reads through the file's descriptor, so the
// File object may move while the reader lives; it must stay open.
class LineReader {
 public:
  struct Line {
    std::string_view text;   // valid until the next call of Next
    std::int64_t start = 0;  // byte offset of the line's first character, from 0
    bool hadEnding = false;
  };

  // bufferSize 0: sized to the file (4 KiB to 64 KiB), so that a small file, the usual case,
  // comes in one read. The buffer grows for a line longer than itself.
  explicit LineReader(File& file, std::size_t bufferSize = 0);
  // Reads the first block ahead of the first Next; false on a read error.
  bool ReadAhead();
  bool Next(Line& line);
  // The same, copying the line's text.
  bool Next(std::string& line);
  // Of the line returned last: where it starts, and whether it had an ending.
  std::int64_t lineStart() const { return lineStart_; }
  bool lineHadEnding() const { return hadEnding_; }
  // A read failed: the lines ended early.
  bool failed() const { return failed_; }

 private:
  bool Fill();
  int fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t cap_ = 0;
  std::size_t size_ = 0;       // bytes held in buf_
  std::size_t pos_ = 0;        // next unread byte in buf_
  std::int64_t consumed_ = 0;  // file offset of buf_[0]
  std::int64_t lineStart_ = 0;
  bool hadEnding_ = false;
  bool eof_ = false;
  bool failed_ = false;
};

}  // namespace qor::host
