/*
 * Tests how interface file access picks its temporary directory and turns names into paths.
 * InitInterfaceFiles takes the temporary path from FileLoc if it is present, else from TEMP,
 * writing that back to FileLoc, else the program directory. ResolveInterfacePath puts bare names
 * in the program directory and remembers each answer. MakeSwapName builds names in the temporary
 * directory and counts past names already taken.
 */
#include "CfpFixture.h"

#include "host/Clock.h"
#include "host/FileOps.h"

#include <cstdlib>
#include <regex>

using namespace qor;

class InterfaceAccess : public test::CfpFixture {};

TEST_F(InterfaceAccess, MissingTemporaryPathComesFromTheEnvironmentAndIsWrittenBack) {
  ::unsetenv("QOR");  // the rule below QOR, which the suite may set
  ::setenv("TEMP", "C:\\TEMP", 1);
  cfp::StartCfpLog(true);
  // TEMP is removed right after this call, so the later checks show its value was stored at init.
  cfp::InitInterfaceFiles();
  ::unsetenv("TEMP");
  EXPECT_EQ(cfp::InterfaceTempDirectory(), "C:\\TEMP");
  EXPECT_EQ(databank::Query(databank::kFileLoc, "Temporary path"), "C:\\TEMP");
  EXPECT_NE(LogText().find("| Innitialized interface file access with tempdir [C:\\TEMP]\r\n"), std::string::npos);
  EXPECT_TRUE(LogText().ends_with("|    \r\n"));
}

TEST_F(InterfaceAccess, PresentTemporaryPathLeavesFileLocAlone) {
  (void)databank::Set(databank::kFileLoc, "Temporary path", "C:\\T2");
  // This snapshot proves that init leaves an existing FileLoc value unrewritten.
  const std::string before = prefix.Read("C:\\FileLoc");
  ::setenv("TEMP", "C:\\TEMP", 1);
  cfp::InitInterfaceFiles();
  ::unsetenv("TEMP");
  EXPECT_EQ(cfp::InterfaceTempDirectory(), "C:\\T2");
  EXPECT_EQ(prefix.Read("C:\\FileLoc"), before);
}

TEST_F(InterfaceAccess, WithoutAnySettingTheProgramDirectoryIsTheTemporaryDirectory) {
  ::unsetenv("QOR");  // the rule below QOR, which the suite may set
  cfp::InitInterfaceFiles();
  EXPECT_EQ(cfp::InterfaceTempDirectory(), "C:\\QOR\\KELO");
}

TEST_F(InterfaceAccess, BareNamesLieInTheProgramDirectoryAndResultsAreRemembered) {
  EXPECT_EQ(cfp::ResolveInterfacePath("KELO.interface.POF"), "C:\\QOR\\KELO\\KELO.interface.POF");
  EXPECT_EQ(cfp::ResolveInterfacePath("D:\\q\\in.POF"), "D:\\q\\in.POF");
  // The remembered answer is returned for a repeated name even if the program directory moved.
  EXPECT_EQ(cfp::ResolveInterfacePath("D:\\q\\in.POF"), "D:\\q\\in.POF");
  ::setenv("QOR_PROGRAM_DIR", "C:\\ELSEWHERE", 1);
  EXPECT_EQ(cfp::ResolveInterfacePath("D:\\q\\in.POF"), "D:\\q\\in.POF");
  // A name not seen before uses the new directory, so only results per name are remembered, not
  // the directory.
  EXPECT_EQ(cfp::ResolveInterfacePath("x.POF"), "C:\\ELSEWHERE\\x.POF");
  ::unsetenv("QOR_PROGRAM_DIR");
}

TEST_F(InterfaceAccess, SwapNamesSkipTakenCandidatesAndUseTheStoredSpelling) {
  (void)databank::Set(databank::kFileLoc, "Temporary path", "C:\\TEMP");
  // The empty file makes the temporary directory exist.
  prefix.Write("C:\\TEMP\\keep", "");
  prefix.Write("C:\\Q\\KELO.interface.POF", "x");
  cfp::InitInterfaceFiles();
  // The name part follows the spelling of the existing queue file, not the case of the argument,
  // and then come a hex counter and one to three hex digits.
  const std::regex form(R"(C:\\TEMP\\CFP\.KELO\.interface\.POF\.([0-9A-F]+)\.[0-9A-F]{1,3}\.TMP)");

  host::Randomize(7);
  const std::string first = cfp::MakeSwapName("C:\\q\\kelo.INTERFACE.pof");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(first, m, form)) << first;
  EXPECT_EQ(m[1], "1");
  prefix.Write(first, "");
  // Reseeding repeats the random part, so the only way to avoid the taken first name is to raise
  // the counter from 1 to 2.
  host::Randomize(7);
  const std::string second = cfp::MakeSwapName("C:\\q\\kelo.INTERFACE.pof");
  ASSERT_TRUE(std::regex_match(second, m, form)) << second;
  EXPECT_EQ(m[1], "2");
}
