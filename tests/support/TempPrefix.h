#pragma once
// A fresh computer per test: a temporary prefix folder, selected through QOR_PREFIX.
// Kept on failure for the post-mortem (its path is printed), removed otherwise.
#include <string>
#include <string_view>

namespace qor::test {

class TempPrefix {
 public:
  // name: a readable tag for the folder. Sets QOR_PREFIX and clears QOR_PROGRAM_DIR,
  // QOR, TEMP and TMP so that nothing of the developer's machine leaks in. With
  // KELO_TEST_TEMP_ON=DIR (a folder on another file system, /dev/shm say) the family's
  // temporary folder goes there instead, through QOR and drive Z:, so that swap files and the
  // databanks they belong to lie on different file systems, as on a real network share.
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
  // True when KELO_TEST_TEMP_ON put the temporary folder on another file system: a rewrite's
  // swap file then lies hidden beside its databank or queue instead of in that folder.
  bool TempOnOtherFileSystem() const { return !otherFsTemp_.empty(); }
  // A host folder beside the prefix, for shares and the like.
  std::string MakeHostDir(std::string_view name) const;

 private:
  std::string root_;
  std::string prefix_;
  std::string otherFsTemp_;  // host folder of the temporary folder elsewhere, or empty
};

// Directory of the built executables (bin/, or $KELO_BIN_DIR), for tests that start family programs.
std::string BinDir();

}  // namespace qor::test
