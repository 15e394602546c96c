#pragma once
// An open file that carries a process-wide file number: the smallest number from 1 up that
// no other file opened through this class holds. The logs report these numbers ("serial").
#include <cstdint>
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

// Reads a file line by line with large reads. A line ends at CR LF or at a lone CR; a lone LF
// is part of the line. The last line need not have an ending.
class LineReader {
 public:
  explicit LineReader(File& file, std::size_t bufferSize = 1 << 16);
  // Next line without its ending; false at the end of the file (or on a read error).
  bool Next(std::string& line);
  // Byte offset, from 0, where the line returned last starts, and whether it had an ending.
  std::int64_t lineStart() const { return lineStart_; }
  bool lineHadEnding() const { return hadEnding_; }

 private:
  bool Fill();
  File& file_;
  std::string buf_;
  std::size_t pos_ = 0, end_ = 0;
  std::int64_t consumed_ = 0;  // file offset of buf_[0]
  std::int64_t lineStart_ = 0;
  bool hadEnding_ = false;
  bool eof_ = false;
};

}  // namespace qor::host
