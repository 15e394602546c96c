#pragma once
// A computer with FileLoc naming a messaging directory, the console's input file and a STATUS
// databank that holds this computer's address.
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Environment.h"
#include "messaging/Messaging.h"
#include "status/Status.h"
#include "support/Modules.h"
#include "support/TempPrefix.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace qor::test {

inline constexpr const char* kThisComputer = "10.0.0.1";
inline constexpr const char* kOska = "C:\\oska";
inline constexpr const char* kConsoleInput = "C:\\QOR\\QORC\\PO.Input.POF";

class MessagingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    prefix_ = std::make_unique<TempPrefix>("messaging");
    host::SetProgramName("KELO");
    test::ResetModules();
    WriteFileLoc(std::string("OSKA_COMM=") + kOska + "\r\n");
    prefix_->Write("C:\\TEMP\\STATUS", std::string("Local ID=") + kThisComputer + "\r\n");
    for (const char* dir : {kOska, "C:\\QOR\\QORC", "C:\\in"})
      std::filesystem::create_directories(prefix_->Host(dir));
  }
  void TearDown() override { prefix_.reset(); }

  // FileLoc with the common keys plus extra lines (CR LF ended).
  void WriteFileLoc(const std::string& extra) {
    prefix_->Write(databank::kFileLoc, std::string("Temporary path=C:\\TEMP\r\n") +
                                     "STATUS=C:\\TEMP\\STATUS\r\n" + "QORC PO Input=" +
                                     kConsoleInput + "\r\n" + extra);
  }

  TempPrefix& P() { return *prefix_; }

  // The lines of a file split at CR LF; the text after the last CR LF is the last element.
  std::vector<std::string> FileLines(const std::string& winPath) {
    std::vector<std::string> lines;
    const std::string bytes = prefix_->Read(winPath);
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = bytes.find("\r\n", start);
      if (end == std::string::npos) {
        lines.push_back(bytes.substr(start));
        return lines;
      }
      lines.push_back(bytes.substr(start, end - start));
      start = end + 2;
    }
  }

  // Body lines of a one-entry file: the lines after its header, without the final "" piece.
  // Fails the test when the first line is not an entry header.
  std::vector<std::string> EntryBody(const std::string& winPath) {
    std::vector<std::string> lines = FileLines(winPath);
    EXPECT_GE(lines.size(), 2u) << winPath;
    if (lines.size() < 2) return {};
    EXPECT_EQ(lines.front().rfind(cfp::kEntryHeader, 0), 0u) << lines.front();
    EXPECT_EQ(lines.back(), "") << "file must end with CR LF";
    return std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
  }

 private:
  std::unique_ptr<TempPrefix> prefix_;
};

}  // namespace qor::test
