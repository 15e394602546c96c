// Databank names, the store's start-up and numbered names.
#include "DatabankFixture.h"

#include <cstdlib>

namespace qor::test {
namespace {

using namespace qor;

class NamesTest : public DatabankFixture {};

TEST_F(NamesTest, NamesResolveAgainstTheProgramAndTemporaryDirectories) {
  EXPECT_EQ(databank::ResolveDatabankPath("C:\\FileLoc"), "C:\\FileLoc");
  const std::string prog = databank::ProgramDirectory();
  ASSERT_FALSE(prog.empty());
  EXPECT_EQ(databank::ResolveDatabankPath("Collection1"), prog + "\\Collection1");
  EXPECT_EQ(databank::ResolveDatabankPath("\\x"), prog + "\\\\x");  // kept as given
  EXPECT_EQ(databank::ResolveDatabankPath("C:\\Data\\"), "");
  EXPECT_EQ(databank::ResolveDatabankPath("C:\\Data\\..\\A  b"), "C:\\Data\\..\\A  b");
}

TEST_F(NamesTest, FirstStartWritesTheTemporaryDirectoryIntoTheLocator) {
  ::unsetenv("QOR");  // the rule below QOR, which the suite may set
  ::setenv("TEMP", "C:\\Tmp1", 1);
  databank::InitDatabanks();
  EXPECT_EQ(databank::TemporaryDirectory(), "C:\\Tmp1");
  EXPECT_EQ(prefix.Read("C:\\FileLoc"), "Temporary path=C:\\Tmp1\r\n");
  // A later start keeps it, whatever the environment says now.
  ::setenv("TEMP", "C:\\Tmp2", 1);
  databank::ResetForTests();
  databank::InitDatabanks();
  ::unsetenv("TEMP");
  EXPECT_EQ(databank::TemporaryDirectory(), "C:\\Tmp1");
}

TEST_F(NamesTest, EmptyTemporaryPathEntryIsReplacedEvenBeforeTheFolderExists) {
  ::unsetenv("QOR");  // the rule below QOR, which the suite may set
  // Reading the empty entry removes it by a rewrite, whose swap folder is not made yet.
  prefix.Write("C:\\FileLoc", "Temporary path=\r\nOther=1\r\n");
  ::setenv("TEMP", "C:\\NotYet", 1);
  databank::InitDatabanks();
  ::unsetenv("TEMP");
  EXPECT_EQ(databank::TemporaryDirectory(), "C:\\NotYet");
  EXPECT_EQ(prefix.Read("C:\\FileLoc"), "Other=1\r\nTemporary path=C:\\NotYet\r\n");
}

TEST_F(NamesTest, QorVariableComesBeforeTemp) {
  ::setenv("QOR", "C:\\Q", 1);
  ::setenv("TEMP", "C:\\T", 1);
  databank::InitDatabanks();
  ::unsetenv("QOR");
  ::unsetenv("TEMP");
  EXPECT_EQ(databank::TemporaryDirectory(), "C:\\Q");
}

TEST_F(NamesTest, NextFreeNumberedNameSkipsTakenNumbers) {
  std::string dir = "C:\\Msgs";
  prefix.Write("C:\\Msgs\\1", "x");
  prefix.Write("C:\\Msgs\\2", "x");
  EXPECT_EQ(databank::NextFreeNumberedName(dir), "C:\\Msgs\\3");
  EXPECT_EQ(dir, "C:\\Msgs\\");
  std::string empty = "C:\\Empty\\";
  EXPECT_EQ(databank::NextFreeNumberedName(empty), "C:\\Empty\\1");
}

TEST_F(NamesTest, KeyValueAndNumberParts) {
  EXPECT_EQ(databank::KeyPart(" File1 = a=b "), "File1");
  EXPECT_EQ(databank::ValuePart(" File1 = a=b "), "a=b");
  EXPECT_EQ(databank::KeyPart("no entry"), "");
  EXPECT_EQ(databank::ValuePart(" no entry "), "no entry");
  EXPECT_EQ(databank::NumberFromName("File12"), 12);
  EXPECT_EQ(databank::NumberFromName("Collection1"), 1);
  EXPECT_EQ(databank::NumberFromName("Letters"), 0);
  EXPECT_EQ(databank::NumberFromName(""), 0);
}

}  // namespace
}  // namespace qor::test
