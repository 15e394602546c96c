#pragma once
// One call of Set: picks the cheapest way that keeps the file right (write cache, value
// already there, append, in place, whole-file rewrite), builds the method text and logs it.
// Every way but the write cache runs under the writers' lock (WriteLock.h), and every write
// is one that a killed program cannot leave half done: an append or an in-place write is one
// system call within one page of the file, anything larger a rewrite (Swap.h).
#include "host/Result.h"

#include <cstdint>
#include <string>

namespace qor::databank {

class WriteLock;

class SetOperation {
 public:
  SetOperation(const std::string& name, const std::string& path, const std::string& key, const std::string& value);
  host::Result Run();

 private:
  struct KeyLine {
    bool found = false;
    bool unreadable = false;
    std::int64_t start = 0;  // byte offset of the line
    std::string text;        // the line as scanned
  };

  bool AnsweredByWriteCache();
  KeyLine Scan(const WriteLock& lock);
  void Append(WriteLock& lock);
  void InPlace(WriteLock& lock, const KeyLine& line);
  void Standard(WriteLock& lock, bool dropBlanks);
  void Close();
  void Fail(const std::string& reason);

  const std::string& name_;
  const std::string path_;
  const std::string& key_;
  const std::string original_;
  std::string value_;  // as written: padded by an in-place write
  std::string method_;
  int newSerial_ = 0;
  int swapSerial_ = 0;
  int inscribed_ = -1;  // -1: no in-place write ran
  bool recorded_ = false;  // the file holds the value: the write cache may say so
  std::string stampAfter_;
  host::Result result_;
};

}  // namespace qor::databank
