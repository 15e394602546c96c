#pragma once
// One call of Set: picks the cheapest way that keeps the file right (write cache, value
// already there, append, in place, whole-file rewrite), builds the method text and logs it.
#include "host/Result.h"

#include <cstdint>
#include <string>

namespace qor::db {

class SwapRewrite;

class SetOperation {
 public:
  SetOperation(const std::string& name, const std::string& path, const std::string& key, const std::string& value);
  host::Result Run();

 private:
  struct KeyLine {
    bool found = false;
    std::int64_t start = 0;  // byte offset of the line
    std::string text;        // the line as scanned
    bool hadEnding = false;
    bool uncertain = false;  // the file could not be read in a quiet moment
    bool missing = false;    // no databank file when looked at
  };

  bool AnsweredByWriteCache();
  KeyLine Scan();
  void Append();
  void InPlace(const KeyLine& line);
  // Writes the value area; false when the line is no longer where the scan found it.
  bool Inscribe(const KeyLine& line, std::int64_t valueStart);
  void AppendToMissing();
  void Standard();
  void RewriteWith(SwapRewrite& rewrite);
  void Close();
  void Fail(const std::string& reason);

  const std::string& name_;
  const std::string path_;
  const std::string& key_;
  std::string value_;  // as written: padded by an in-place write
  std::string method_;
  int newSerial_ = 0;
  int swapSerial_ = 0;
  int inscribed_ = -1;  // -1: no in-place write ran
  bool recorded_ = false;  // the file holds the value: the write cache may say so
  std::string stampAfter_;
  host::Result result_;
};

}  // namespace qor::db
