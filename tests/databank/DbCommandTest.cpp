// `qor db`: one call per process, output and exit codes as scripts rely on them.
#include "DatabankFixture.h"

#include "support/Processes.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace qor::test {
namespace {

using namespace qor;

// Each test gets a fresh store and a fresh "C:\Data" from the fixture, and every `qor` run is a
// separate process, so nothing cached in one call can carry over into the next.
class DbCommandTest : public DatabankFixture {
 protected:
  // Runs qor with the arguments; returns the exit code, the output in `output`.
  int Qor(const std::vector<std::string>& args) {
    // The program name goes first, so `args` holds only what follows "qor" on a command line.
    std::vector<std::string> all{"qor"};
    all.insert(all.end(), args.begin(), args.end());
    const std::string out = prefix.root() + "/qor.out";
    // Every run writes to the same output file, so `output` always reflects the most recent call
    // only.
    const int rc = RunOn(prefix, all, out);
    output = ReadHostFile(out);
    return rc;
  }
  // The file is read in binary mode so that line endings reach the comparisons exactly as the
  // command wrote them.
  static std::string ReadHostFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string output;
};

TEST_F(DbCommandTest, CommandsReadAndWriteTheDatabank) {
  EXPECT_EQ(Qor({"db", "create", bank}), 0);
  EXPECT_EQ(Qor({"db", "set", bank, "Name", "abc"}), 0);
  // The key is written as "Name" and queried as "name", so the lookup must ignore case.
  EXPECT_EQ(Qor({"db", "query", bank, "name"}), 0);
  EXPECT_EQ(output, "abc\n");
  EXPECT_EQ(Qor({"db", "query", bank, "missing"}), 0);
  EXPECT_EQ(output, "\n");
  // Querying a databank that does not exist is not an error: it prints an empty line and exits 0.
  EXPECT_EQ(Qor({"db", "query", "C:\\Data\\None", "k"}), 0);
  EXPECT_EQ(output, "\n");
  EXPECT_EQ(Qor({"db", "append-serial", bank, "File", "a"}), 0);
  EXPECT_EQ(Qor({"db", "append-serial", bank, "File", "b"}), 0);
  EXPECT_EQ(Qor({"db", "next-serial", bank, "File"}), 0);
  EXPECT_EQ(output, "3\n");
  EXPECT_EQ(Qor({"db", "remove-serial", bank, "File", "1"}), 0);
  // The `line` command prints the key and value of one line, separated by a tab.
  EXPECT_EQ(Qor({"db", "line", bank, "1"}), 0);
  EXPECT_EQ(output, "INTERNAL FLAG\tEXISTS!\n");
  EXPECT_EQ(Qor({"db", "lines", bank}), 0);
  EXPECT_EQ(output, "4\n");  // two markers, Name, File1
  EXPECT_EQ(Qor({"db", "remove-all-serials", bank, "File"}), 0);
  EXPECT_EQ(Qor({"db", "remove-entry", bank, "Name"}), 0);
  EXPECT_EQ(Qor({"db", "lines", bank}), 0);
  EXPECT_EQ(output, "2\n");
  // "C:\Data" already holds "Bank", so "C:\Data\1" is the first unused name.
  EXPECT_EQ(Qor({"db", "free-name", "C:\\Data"}), 0);
  EXPECT_EQ(output, "C:\\Data\\1\n");
  // With `--io-log` set, the delete is recorded in the log under the program directory.
  EXPECT_EQ(Qor({"--io-log", "db", "delete", bank}), 0);
  EXPECT_FALSE(prefix.Has(bank));
  EXPECT_NE(prefix.Read("C:\\QOR\\QOR\\Database_IO.log").find("Query [Unreal delete]"), std::string::npos);
}

TEST_F(DbCommandTest, AWriteThatDoesNotHappenSaysWhyAndExitsNonZero) {
  // A refused write exits 1 and prints one line that begins with "qor: " and names the missing
  // folder.
  EXPECT_EQ(Qor({"db", "set", "C:\\NoSuchFolder\\Bank", "K", "v"}), 1);
  EXPECT_EQ(output.rfind("qor: ", 0), 0u) << output;
  EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  EXPECT_NE(output.find("NoSuchFolder"), std::string::npos) << output;
  // Removing a serial that is not present counts as a failed write, and the message names the full
  // key.
  EXPECT_EQ(Qor({"db", "remove-serial", bank, "File", "3"}), 1);
  EXPECT_NE(output.find("File3"), std::string::npos) << output;
}

TEST_F(DbCommandTest, KeysAndValuesThatWouldAddEntriesAreRefused) {
  prefix.Write(bank, "A=1\r\n");
  const std::vector<std::vector<std::string>> injections = {
      {"db", "set", bank, "K", "v\r\nINJECTED=yes"},
      {"db", "set", bank, "K=INJECTED", "yes"},
      {"db", "append-serial", bank, "File", "v\nINJECTED=yes"},
  };
  for (const auto& args : injections) {
    // Indices 3 and 4 hold the key and value being tried.
    SCOPED_TRACE(args[3] + " " + args[4]);
    EXPECT_EQ(Qor(args), 1);
    EXPECT_EQ(output.rfind("qor: ", 0), 0u) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
  }
  // None of the refused calls changed a single byte of the file.
  EXPECT_EQ(prefix.Read(bank), "A=1\r\n");
}

TEST_F(DbCommandTest, WrongCallsAreUsageErrors) {
  const std::vector<std::vector<std::string>> wrong = {
      {"db"},
      {"db", "frobnicate"},
      {"db", "query", bank},
      {"db", "set", bank, "K"},
      {"db", "line", bank, "x"},
      {"db", "remove-serial", bank, "File", "0"},
      {"db", "remove-all-serials", bank, " "},
  };
  for (const auto& args : wrong) {
    SCOPED_TRACE(args.size() > 1 ? args[1] : args[0]);
    // Malformed calls exit 2, not 1, so scripts can tell a usage error from a failed write.
    EXPECT_EQ(Qor(args), 2);
    EXPECT_NE(output.find("qor: "), std::string::npos) << output;
  }
  EXPECT_EQ(Qor({"db", "--help"}), 0);
  EXPECT_NE(output.find("next-serial NAME PREFIX"), std::string::npos);
}

}  // namespace
}  // namespace qor::test
