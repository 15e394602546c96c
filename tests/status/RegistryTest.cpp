/*
 * Checks the STATUS entry functions against the StatusFixture computer. The tests cover the STATUS
 * path falling back to the temporary directory, the entries written by registering and
 * unregistering, and the rule that only "yes" counts as running. They also check the log line
 * written when STATUS cannot be written, Pulse parsing and write-back, Local ID caching, and
 * EnsureAppRunning returning without starting or waiting.
 */
#include "StatusFixture.h"

#include "host/Environment.h"

#include <regex>

using namespace qor;

class Registry : public test::StatusFixture {};

TEST_F(Registry, MissingStatusKeyDefaultsToTheTemporaryDirectoryAndIsWrittenBack) {
  (void)databank::Set(databank::kFileLoc, "STATUS", "");
  const std::string expected = databank::TemporaryDirectory() + "\\STATUS";
  EXPECT_EQ(status::StatusPath(), expected);
  EXPECT_EQ(databank::Query(databank::kFileLoc, "STATUS"), expected);
}

TEST_F(Registry, RegisterAndUnregister) {
  status::RegisterApp("KELO");
  EXPECT_TRUE(status::IsAppRunning("KELO"));
  EXPECT_TRUE(status::IsAppInstalled("KELO"));
  // Login date and time are checked only by shape: dd-dd-dddd and dd:dd:dd.
  EXPECT_TRUE(std::regex_match(databank::Query(kStatus, "KELO last login date"), std::regex(R"(\d\d-\d\d-\d{4})")));
  EXPECT_TRUE(std::regex_match(databank::Query(kStatus, "KELO last login time"), std::regex(R"(\d\d:\d\d:\d\d)")));
  EXPECT_EQ(databank::Query(kStatus, "KELO path"), "C:\\QOR\\KELO\\test_status_registry.EXE");
  status::SetAppInfo("KELO", "ID", "Kelodesk for QOR v208");
  EXPECT_EQ(databank::Query(kStatus, "KELO ID"), "Kelodesk for QOR v208");

  status::UnregisterApp("KELO");
  EXPECT_FALSE(status::IsAppRunning("KELO"));
  // Unregistering clears only the running flag, so the program still counts as installed.
  EXPECT_TRUE(status::IsAppInstalled("KELO"));
  EXPECT_FALSE(status::IsAppInstalled("OTHER"));
}

TEST_F(Registry, OnlyAYesCountsAsRunning) {
  // Surrounding spaces and letter case are ignored, but only the word yes counts; Y and True do
  // not.
  const std::pair<const char*, bool> cases[] = {
      {"  yes  ", true}, {"YES", true}, {"Y", false}, {"True", false}, {"No", false}};
  for (const auto& [value, running] : cases) {
    (void)databank::Set(kStatus, "APP running", value);
    EXPECT_EQ(status::IsAppRunning("APP"), running) << value;
  }
}

TEST_F(Registry, RegisterGivesUpWhenStatusCannotBeWritten) {
  cfp::StartCfpLog(true);
  (void)host::MakeDirectories(kStatus);  // a directory where the databank should be
  status::RegisterApp("KELO");
  EXPECT_FALSE(status::IsAppRunning("KELO"));
  // The log line names the program and the STATUS path it could not write.
  EXPECT_NE(prefix.Read("C:\\QOR\\KELO\\CFP_use.log").find("| Could not register KELO in STATUS [C:\\QOR\\STATUS]"),
            std::string::npos);
}

TEST_F(Registry, PulseDefaultsTo1000AndWritesOnlyAMissingOrZeroValue) {
  struct Case {
    const char* stored;  // nullptr: no entry
    int pulse;
    const char* afterwards;
  } cases[] = {
      {nullptr, 1000, "1000"}, {"0", 1000, "1000"},     {"abc", 1000, "1000"},
      {"250", 250, "250"},     {"250ms", 250, "250ms"}, {"249.6", 250, "249.6"},
      {"250.5", 250, "250.5"},  // the family's rounding: halves to the even neighbour
      {"-5", 1000, "-5"},  // not an interval a timer can run at; the setting is not ours to mend
  };
  for (const auto& c : cases) {
    (void)databank::Set(kStatus, "Pulse", c.stored ? c.stored : "");
    EXPECT_EQ(status::Pulse(), c.pulse) << (c.stored ? c.stored : "(none)");
    // Only a missing, zero or non-numeric value is replaced by 1000; "250ms" is read as 250 yet
    // left as written.
    EXPECT_EQ(databank::Query(kStatus, "Pulse"), c.afterwards);
  }
}

TEST_F(Registry, LocalIdIsReadOncePerRunWhileCached) {
  (void)databank::Set(kStatus, "Local ID", "10.0.0.7");
  EXPECT_EQ(status::LocalId(), "10.0.0.7");
  (void)databank::Set(kStatus, "Local ID", "10.0.0.8");
  EXPECT_EQ(status::LocalId(), "10.0.0.8");  // cache off: read every time

  status::SetLocalIdCache(true);
  (void)databank::Set(kStatus, "Local ID", "10.0.0.9");
  EXPECT_EQ(status::LocalId(), "10.0.0.8");

  // The reset clears the cache, so this second part starts with nothing cached.
  status::ResetForTests();
  status::SetLocalIdCache(true);
  (void)databank::Set(kStatus, "Local ID", "");
  EXPECT_EQ(status::LocalId(), "");
  (void)databank::Set(kStatus, "Local ID", "10.0.0.1");
  EXPECT_EQ(status::LocalId(), "10.0.0.1");  // an empty answer is not kept
}

TEST_F(Registry, EnsureAppRunningReturnsAtOnceForMissingOrRunningPrograms) {
  const std::string record = prefix.root() + "/args";
  ::setenv("FAKE_MENDER_ARGS", record.c_str(), 1);
  status::EnsureAppRunning("Mender", status::kMinimizedNoFocus);  // no path: not installed
  // A 100-byte STATUS naming a Mender path with "Mender running=Yes".
  WriteStatus(100, true);
  status::EnsureAppRunning("Mender", status::kMinimizedNoFocus);  // already running
  ::unsetenv("FAKE_MENDER_ARGS");
  // ProcessEvents is called only while waiting for a program to register, so a count of zero means
  // no wait ran.
  EXPECT_EQ(ui.events, 0) << "the wait for the program to register ran";
  EXPECT_FALSE(std::filesystem::exists(record)) << "nothing should have been started";
}
