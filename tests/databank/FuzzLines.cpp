// Fuzz target: the databank line reader. Whatever the bytes, the lines it gives, put back
// together with the endings it consumed, are the file; and the entry helpers accept them.
#include "databank/DatabankReader.h"
#include "support/FuzzDriver.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Aborting makes the fuzz driver record the current input as a crash.
void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The temporary file is created once per process, and each input then overwrites it.
  static const std::string file = [] {
    char tmpl[] = "/tmp/kelo-fuzz-lines-XXXXXX";
    const int fd = ::mkstemp(tmpl);
    ::close(fd);
    return std::string(tmpl);
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    // O_TRUNC discards the bytes left by a longer previous input.
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
    Check(fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
  auto reader = qor::databank::DatabankReader::OpenHost(file);
  Check(reader && reader->Load());
  qor::databank::DatabankReader::Line l;
  std::int64_t at = 0;
  // Each line must begin at the running offset `at` and match the bytes there, and its text never
  // includes a CR.
  while (reader->Next(l)) {
    Check(l.start == at);
    Check(bytes.compare(static_cast<std::size_t>(at), l.text.size(), l.text) == 0);
    Check(l.text.find('\r') == std::string_view::npos);
    at += static_cast<std::int64_t>(l.text.size());
    // A CR ends a line, and a LF right after it belongs to the same ending. For "A\r\nB", "A"
    // starts at 0 and `at` moves to 3; then "B" starts at 3 and has no ending, so `at` becomes 4,
    // the size.
    if (l.hadEnding) {
      Check(bytes[static_cast<std::size_t>(at)] == '\r');
      at += (static_cast<std::size_t>(at) + 1 < bytes.size() && bytes[static_cast<std::size_t>(at) + 1] == '\n') ? 2 : 1;
    } else {
      Check(static_cast<std::size_t>(at) == bytes.size());
    }
    std::string_view k, v;
    // KeyIs must agree with SplitEntry's key in either case of the letter.
    if (qor::databank::SplitEntry(l.text, k, v)) Check(qor::databank::KeyIs(l.text, "X") == (k == "X" || k == "x"));
  }
  // When the reader stops, every byte of the input must have been accounted for.
  Check(!reader->failed() && static_cast<std::size_t>(at) == bytes.size());
  return 0;
}
