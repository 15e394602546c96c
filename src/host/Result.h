#pragma once
// What a writing operation did, for callers that can act on it (a window that tells its user,
// a command that exits non-zero). The operations stay silent towards the user themselves and
// log the reason; the result only carries it to whoever asked.
#include <string>
#include <utility>

namespace qor::host {

class [[nodiscard]] Result {
 public:
  enum class Code {
    Ok,
    Refused,      // the input cannot be stored as given (it would change the file's shape)
    Unavailable,  // the file or its folder cannot be read, written, created or renamed
    Busy,         // another program held the file past the time-out
  };

  Result() = default;
  static Result Ok() { return Result(); }
  static Result Fail(Code code, std::string reason) { return Result(code, std::move(reason)); }

  bool ok() const { return code_ == Code::Ok; }
  explicit operator bool() const { return ok(); }
  Code code() const { return code_; }
  // One line saying why, without a trailing period or line end; empty when ok.
  const std::string& reason() const { return reason_; }

 private:
  Result(Code code, std::string reason) : code_(code), reason_(std::move(reason)) {}
  Code code_ = Code::Ok;
  std::string reason_;
};

}  // namespace qor::host
