/*
 * Creates and removes a per-test folder tree and points the family's host-path lookups into it
 * through QOR_PREFIX. Every path helper calls Activate first, so it resolves against this prefix
 * even when another TempPrefix has become current since.
 */
#include "support/TempPrefix.h"

#include "host/Environment.h"
#include "host/FileOps.h"
#include "host/Prefix.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace qor::test {

TempPrefix::TempPrefix(std::string_view name) {
  std::string tmpl = (fs::temp_directory_path() / ("kelo-" + std::string(name) + "-XXXXXX")).string();
  char* made = ::mkdtemp(tmpl.data());
  // If mkdtemp fails, root_ keeps the template string with its XXXXXX unreplaced.
  root_ = made ? made : tmpl;
  prefix_ = root_ + "/prefix";
  for (const char* v : {"QOR_PROGRAM_DIR", "QOR", "TEMP", "TMP"}) ::unsetenv(v);
  if (const char* other = std::getenv("KELO_TEST_TEMP_ON"); other && *other) {
    std::string t = (fs::path(other) / ("kelo-temp-" + std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(t.data())) {
      otherFsTemp_ = t;
      // The family sees the other folder as drive Z: in Windows form, e.g.
      // /dev/shm/kelo-temp-x-AbC123 becomes Z:\dev\shm\kelo-temp-x-AbC123.
      std::string win = "Z:" + t;
      for (char& c : win)
        if (c == '/') c = '\\';
      ::setenv("QOR", win.c_str(), 1);
    }
  }
  Activate();
}

TempPrefix::~TempPrefix() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const bool failed = info && info->result() && info->result()->Failed();
  // KELO_KEEP_TEST_DIRS set to any value, even empty, keeps the folder.
  if (failed || std::getenv("KELO_KEEP_TEST_DIRS")) {
    std::cerr << "test folder kept: " << root_ << "\n";
    return;
  }
  std::error_code ec;
  // Errors go into ec, so a failed removal never throws from the destructor.
  fs::remove_all(root_, ec);
  if (!otherFsTemp_.empty()) fs::remove_all(otherFsTemp_, ec);
}

void TempPrefix::Activate() const {
  ::setenv("QOR_PREFIX", prefix_.c_str(), 1);
  // The cached prefix is dropped, then read again at once from the new QOR_PREFIX.
  host::ResetPrefix();
  (void)host::PrefixDir();
}

std::string TempPrefix::Host(std::string_view winPath) const {
  Activate();
  return host::HostPath(winPath);
}

void TempPrefix::Write(std::string_view winPath, std::string_view bytes) const {
  const std::string p = Host(winPath);
  fs::create_directories(fs::path(p).parent_path());
  // An existing file is truncated first, so the bytes replace its whole content.
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::string TempPrefix::Read(std::string_view winPath) const {
  std::ifstream in(Host(winPath), std::ios::binary);
  std::ostringstream ss;
  // A missing file leaves the stream failed, nothing is copied, and the result is empty.
  ss << in.rdbuf();
  return ss.str();
}

bool TempPrefix::Has(std::string_view winPath) const { return fs::exists(Host(winPath)); }

std::string TempPrefix::MakeHostDir(std::string_view name) const {
  std::string d = root_ + "/" + std::string(name);
  fs::create_directories(d);
  return d;
}

std::string BinDir() {
  // Test executables are built into bin/ beside the family's executables; KELO_BIN_DIR
  // points elsewhere when a test binary is run from another place.
  const char* d = std::getenv("KELO_BIN_DIR");
  // An empty KELO_BIN_DIR counts as unset.
  return d && *d ? d : host::ExecutableHostDir();
}

}  // namespace qor::test
