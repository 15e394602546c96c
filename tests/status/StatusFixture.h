/*
 * Supplies a computer with program name KELO, fresh modules, a C:\QOR folder and a FileLoc entry
 * that points STATUS at kStatus. A RecordingUi is installed in SetUp and detached in TearDown so
 * that no later test reaches it. WriteStatus builds STATUS files of an exact byte size, so the
 * size-check tests can sit just under or over a limit.
 */
#pragma once
// A fresh computer whose FileLoc names C:\QOR\STATUS, with a recording user interface.
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Clock.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "status/Status.h"
#include "status/StatusUi.h"
#include "support/Modules.h"
#include "support/TempPrefix.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>

namespace qor::test {

class RecordingUi : public status::StatusUi {
 public:
  void ShowWarning(const std::string& t, const std::string& text) override {
    title = t;
    message = text;
    ++warnings;
  }
  void ProcessEvents() override { ++events; }
  void StatusChecked() override { ++checks; }
  std::string title, message;
  // The counters are atomic because tests poll them while the status check runs on another thread.
  std::atomic<int> warnings{0};
  std::atomic<int> events{0};
  std::atomic<int> checks{0};
};

class StatusFixture : public ::testing::Test {
 protected:
  static constexpr const char* kStatus = "C:\\QOR\\STATUS";
  void SetUp() override {
    host::SetProgramName("KELO");
    test::ResetModules();
    status::SetStatusUi(&ui);
    (void)host::MakeDirectories("C:\\QOR");
    (void)databank::Set(databank::kFileLoc, "STATUS", kStatus);
  }
  void TearDown() override { status::SetStatusUi(nullptr); }

  // STATUS of exactly `size` bytes, padded by a "Padding" entry.
  void WriteStatus(long long size, bool menderRunning, bool menderInstalled = true) {
    std::string text;
    if (menderInstalled) text += "Mender path=C:\\QOR\\MENDER\\fakemender.EXE\r\n";
    text += std::string("Mender running=") + (menderRunning ? "Yes" : "No") + "\r\n";
    const std::string head = "Padding=";
    // The padding fills whatever is left after the Mender lines, "Padding=" and the final CRLF.
    // For size 100 with Mender installed, the lines take 42+20 bytes, so fill = 100-62-8-2 = 28.
    const long long fill = size - static_cast<long long>(text.size() + head.size() + 2);
    // A size too small for the fixed lines fails the test here.
    ASSERT_GE(fill, 0);
    text += head + std::string(static_cast<size_t>(fill), 'x') + "\r\n";
    ASSERT_TRUE(host::WriteAtomic(kStatus, text, true));
  }

  TempPrefix prefix{"status"};
  RecordingUi ui;
};

}  // namespace qor::test
