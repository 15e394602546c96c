#pragma once
// A fresh computer per test: a temporary prefix folder, selected through QOR_PREFIX.
// Kept on failure for the post-mortem (its path is printed), removed otherwise.
#include <string>
#include <string_view>

namespace qor::test {

class TempPrefix {
 public:
  // name: a readable tag for the folder. Sets QOR_PREFIX and clears QOR_PROGRAM_DIR,
  // QOR, TEMP and TMP so that nothing of the developer's machine leaks in.
  explicit TempPrefix(std::string_view name = "prefix");
  ~TempPrefix();
  TempPrefix(const TempPrefix&) = delete;
  TempPrefix& operator=(const TempPrefix&) = delete;

  const std::string& root() const { return root_; }    // host folder holding everything
  const std::string& prefix() const { return prefix_; }
  // Makes this prefix the current computer again (after another TempPrefix took over).
  void Activate() const;
  // Host path of a Windows path on this computer.
  std::string Host(std::string_view winPath) const;
  // Writes bytes at a Windows path, creating folders.
  void Write(std::string_view winPath, std::string_view bytes) const;
  std::string Read(std::string_view winPath) const;  // "" when missing
  bool Has(std::string_view winPath) const;
  // A host folder beside the prefix, for shares and the like.
  std::string MakeHostDir(std::string_view name) const;

 private:
  std::string root_;
  std::string prefix_;
};

// Directory of the built executables (bin/, or $KELO_BIN_DIR), for tests that start family programs.
std::string BinDir();

}  // namespace qor::test
