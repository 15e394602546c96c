/*
 * Tests the mapping between Windows paths and host paths inside a temporary prefix. It checks
 * which drive letters exist and where they lead, how a Windows path becomes a host path through
 * the prefix's per-drive links, and how components match without regard to case. It also covers
 * mapping host paths back, the text helpers, and the program directory and environment lookups. A
 * fresh TempPrefix has drives C and Z, and SetDrive adds or relinks others.
 */
#include "host/Environment.h"
#include "host/Prefix.h"
#include "support/TempPrefix.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qor;

TEST(Prefix, FreshPrefixHasDrivesCAndZ) {
  test::TempPrefix p;
  EXPECT_EQ(host::DriveLetters(), (std::vector<char>{'C', 'Z'}));
  // Drive C leads to the prefix's drive_c folder, compared in canonical form; Z leads to the host
  // root, and an unknown letter gives an empty text.
  EXPECT_EQ(host::DriveTarget('c'), fs::canonical(p.prefix() + "/drive_c").string());
  EXPECT_EQ(host::DriveTarget('Z'), "/");
  EXPECT_EQ(host::DriveTarget('Q'), "");
}

TEST(Prefix, WindowsPathsMapThroughTheDriveLinks) {
  test::TempPrefix p;
  const std::string c = p.prefix() + "/dosdevices/c:";
  struct Case { const char* win; std::string host; };
  const Case cases[] = {
      {"C:\\FileLoc", c + "/FileLoc"},
      {"c:\\a\\b.txt", c + "/a/b.txt"},
      {"C:\\a\\\\b", c + "/a/b"},          // doubled backslash
      {"C:\\a\\..\\..\\x", c + "/x"},      // ".." stops at the drive's root
      {"C:\\", c},
      {"C:", c},
      {"Q:\\nothing", ""},                // no such drive: the path is missing
      {"FileLoc", ""},                    // no drive at all
  };
  // Host paths go through the drive's link under dosdevices, not its resolved target, and anything
  // without a known drive maps to an empty text.
  for (const auto& k : cases) EXPECT_EQ(host::HostPath(k.win), k.host) << k.win;
}

TEST(Prefix, ComponentsMatchWithoutRegardToLetterCase) {
  test::TempPrefix p;
  p.Write("C:\\Data\\Report.TXT", "x");
  const std::string c = p.prefix() + "/dosdevices/c:";
  // Each existing component takes the spelling found on disk.
  EXPECT_EQ(host::HostPath("C:\\DATA\\report.txt"), c + "/Data/Report.TXT");
  // A missing tail keeps its spelling below the matched part.
  EXPECT_EQ(host::HostPath("C:\\data\\New\\f"), c + "/Data/New/f");
  // Two entries that differ only in case: the choice is stable (byte-wise smallest).
  fs::create_directories(p.prefix() + "/drive_c/abc");
  fs::create_directories(p.prefix() + "/drive_c/ABC");
  // "Abc" matches neither spelling exactly, so the byte-wise smallest is chosen: "ABC", since
  // upper-case letters sort before lower-case ones.
  EXPECT_EQ(host::HostPath("C:\\Abc"), c + "/ABC");
  EXPECT_EQ(host::HostPath("C:\\abc"), c + "/abc");  // exact spelling wins
}

TEST(Prefix, HostPathsMapBackThroughTheLongestDrive) {
  test::TempPrefix p;
  const std::string share = p.MakeHostDir("share");
  ASSERT_TRUE(host::SetDrive('q', share));
  // WinPath picks the drive whose target is the longest leading part of the host path: the share
  // maps to Q, while /usr/bin falls to Z, whose target is the root.
  EXPECT_EQ(host::WinPath(p.prefix() + "/drive_c/QOR/KELO"), "C:\\QOR\\KELO");
  EXPECT_EQ(host::WinPath(share + "/Nodes"), "Q:\\Nodes");
  EXPECT_EQ(host::WinPath(share), "Q:\\");
  EXPECT_EQ(host::WinPath("/usr/bin"), "Z:\\usr\\bin");
  // Going the other way, the new drive is reached through its lower-case link under dosdevices.
  EXPECT_EQ(host::HostPath("Q:\\Nodes"), p.prefix() + "/dosdevices/q:/Nodes");
  // Changing a drive replaces its link.
  const std::string other = p.MakeHostDir("other");
  ASSERT_TRUE(host::SetDrive('Q', other));
  // After relinking, paths under the new folder map to Q.
  EXPECT_EQ(host::WinPath(other + "/x"), "Q:\\x");
}

TEST(Prefix, TextHelpers) {
  // Trim removes only spaces, from both ends; tab, CR and LF are kept.
  EXPECT_EQ(host::Trim("  a b \r\n "), "a b \r\n");
  EXPECT_EQ(host::Trim("\ta "), "\ta");
  EXPECT_EQ(host::Upper("Collection1=x"), "COLLECTION1=X");
  EXPECT_TRUE(host::EqualsNoCase("Local ID", "LOCAL id"));
  EXPECT_EQ(host::FileNamePart("C:\\a\\b.loc"), "b.loc");
  EXPECT_EQ(host::DirectoryPart("C:\\a\\b.loc"), "C:\\a");
  EXPECT_EQ(host::FileNamePart("plain"), "plain");
}

TEST(Environment, ProgramDirectoryPerProgramAndOverride) {
  test::TempPrefix p;
  host::SetProgramName("kelo");
  EXPECT_EQ(host::ProgramDir(), "C:\\QOR\\KELO");
  EXPECT_TRUE(fs::is_directory(p.Host("C:\\QOR\\KELO")));
  EXPECT_EQ(host::ProgramDirOf("OSKA"), "C:\\QOR\\OSKA");
  ::setenv("QOR_PROGRAM_DIR", "C:\\Test\\Dir\\", 1);
  // QOR_PROGRAM_DIR overrides the default, and its trailing backslash is dropped.
  EXPECT_EQ(host::ProgramDir(), "C:\\Test\\Dir");
  ::unsetenv("QOR_PROGRAM_DIR");
}

TEST(Environment, HostPathValuesAreGivenAsWindowsPaths) {
  test::TempPrefix p;
  ::setenv("TEMP", (p.prefix() + "/drive_c/tmp").c_str(), 1);
  // A TEMP value naming a host path inside a drive comes back as the Windows path, a value already
  // in Windows form passes unchanged, and an unset variable gives an empty text.
  EXPECT_EQ(host::Env("TEMP"), "C:\\tmp");
  ::setenv("TEMP", "D:\\x", 1);
  EXPECT_EQ(host::Env("TEMP"), "D:\\x");
  ::unsetenv("TEMP");
  EXPECT_EQ(host::Env("TEMP"), "");
}
