#pragma once
// A whole-file rewrite under the swap lock: the databank is renamed to its swap path, its
// lines are copied back into a new file at the databank's path, leaving out the ones the
// caller drops, and the swap file is deleted. Appends that other programs make meanwhile
// land in the new file and are kept.
#include "databank/SwapLock.h"

#include <functional>
#include <string>
#include <string_view>

namespace qor::db {

class SwapRewrite {
 public:
  SwapRewrite(const std::string& name, const std::string& path);

  SwapLock::State state() const { return lock_.state(); }
  // Copies every line for which drop(line) is false, each followed by CR LF. False when the
  // copy could not be completed: the swap file then stays for the next writer to recover.
  bool CopyBack(const std::function<bool(std::string_view)>& drop);
  int newFileNumber() const { return newNumber_; }
  int swapFileNumber() const { return swapNumber_; }
  // Ends the rewrite: deletes the swap file (kept when the copy failed).
  void Finish();

 private:
  std::string path_;
  SwapLock lock_;
  int newNumber_ = 0;
  int swapNumber_ = 0;
};

}  // namespace qor::db
