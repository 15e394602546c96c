#pragma once
// A fresh computer and a fresh store per test, with helpers for databank files and the log.
#include "databank/Databank.h"
#include "host/FileOps.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>
#include <string>

namespace qor::test {

class DatabankFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    databank::ResetForTests();
    ASSERT_TRUE(host::MakeDirectories("C:\\Data"));
  }
  void TearDown() override { databank::ResetForTests(); }

  // The I/O log written so far ("" when none).
  std::string IoLog() {
    if (databank::ProgramDirectory().empty()) databank::InitDatabanks();
    return prefix.Read(databank::ProgramDirectory() + "\\Database_IO.log");
  }
  // Log lines without their date and time, each ending at CR LF.
  std::vector<std::string> LogMessages() {
    std::vector<std::string> out;
    std::string all = IoLog();
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find("\r\n", pos);
      if (end == std::string::npos) end = all.size();
      std::string line = all.substr(pos, end - pos);
      auto bar = line.find("| ");
      out.push_back(bar == std::string::npos ? line : line.substr(bar + 2));
      pos = end + 2;
    }
    return out;
  }
  void ClearLog() {
    if (databank::ProgramDirectory().empty()) databank::InitDatabanks();
    prefix.Write(databank::ProgramDirectory() + "\\Database_IO.log", "");
  }

  TempPrefix prefix{"databank"};
  const std::string bank = "C:\\Data\\Bank";
};

}  // namespace qor::test
