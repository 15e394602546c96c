// Every request `qor` cannot carry out ends with one plain line on stderr and a non-zero exit,
// run as the built program on a computer of a two-computer cluster.
#include "admin/ProgramRun.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qor;

namespace {

// One request and its expected outcome: args follow "qor", exitCode is the status the run must end
// with, says is searched for in the output, and stdinText is fed to the program, empty unless a
// case gives it.
struct Case {
  std::vector<std::string> args;
  int exitCode;
  std::string says;  // on stderr when failing, on stdout otherwise
  std::string stdinText = {};
};

}  // namespace

TEST(QorErrors, EachRefusalIsOneLineWithItsCauseAndAnExitCode) {
  // Both computers init against one cluster share kept under A's host folder, so B is a known
  // computer of the cluster and NOWHERE is not.
  test::TempPrefix a("errors-a"), b("errors-b");
  const std::string share = a.MakeHostDir("share");
  // Each run gets QOR_PREFIX of the chosen computer and nothing else of this process's
  // environment, so a run acts as that computer alone.
  const auto on = [&](const test::TempPrefix& who, const std::vector<std::string>& args, const std::string& in = {}) {
    return test::RunProgram(args, {{"QOR_PREFIX", who.prefix()}}, in);
  };
  ASSERT_EQ(on(a, {"qor", "init", "--id", "A", "--cluster", share}).exitCode, 0);
  ASSERT_EQ(on(b, {"qor", "init", "--id", "B", "--cluster", share}).exitCode, 0);
  // f.txt is the one real file the upload cases send, and C:\in the only destination folder made;
  // C:\nofolder is never created, which the refusals rely on.
  a.Write("C:\\data\\f.txt", "file");
  fs::create_directories(a.Host("C:\\in"));

  // The cases run in this order against computer A; the two accepted uploads to C:\in\f.txt are
  // what the checks after the loop read back.
  const std::vector<Case> cases = {
      {{"send-console", "NOWHERE", "CHAT: hi"}, 1, "'NOWHERE' is not a computer of the cluster"},
      {{"send-console", "B", "hi there"}, 1, "must start with the program it is for and a colon"},
      {{"send-console", "B", ": hi"}, 1, "must start with the program it is for and a colon"},
      {{"send-console", "B", "KELO: Access please"}, 0, ""},
      {{"transfer", "upload", "KELO", "B", "C:\\none.txt", "C:\\in\\x", "1"}, 1, "no file C:\\none.txt on this computer"},
      {{"transfer", "upload", "KELO", "B", "C:\\data", "C:\\in\\x", "1"}, 1, "C:\\data is a folder"},
      {{"transfer", "upload", "KELO", "NOWHERE", "C:\\data\\f.txt", "C:\\in\\x", "1"}, 1, "'NOWHERE' is not a computer of the cluster"},
      {{"transfer", "upload", "KELO", "", "qor://NOWHERE/C:\\in\\x", "C:\\data\\f.txt", "2"}, 1, "is on no drive of this computer"},
      {{"transfer", "upload", "KELO", "", "C:\\data\\f.txt", "qor://NOWHERE/C:\\in\\x", "2"}, 1, "'NOWHERE' is not a computer"},
      {{"transfer", "upload", "KELO", "0.0.0.0", "C:\\data\\f.txt", "C:\\nofolder\\x", "1"}, 1, "C:\\nofolder\\x: No such file or directory"},
      {{"transfer", "upload", "KELO", "B", "C:\\data\\f.txt", "C:\\in\\f.txt", "1"}, 0, ""},
      {{"transfer", "upload", "KELO", "A", "C:\\data\\f.txt", "C:\\in\\f.txt", "1"}, 0, ""},
      {{"transfer", "download", "KELO", "NOWHERE", "C:\\x", "1", "C:\\in\\x"}, 1, "'NOWHERE' is not a computer"},
      {{"transfer", "download", "KELO", "B", "C:\\x", "1", "C:\\nofolder\\x"}, 1, "no folder C:\\nofolder"},
      {{"transfer", "delete", "KELO", "NOWHERE", "C:\\x", "1"}, 1, "'NOWHERE' is not a computer"},
      {{"transfer", "delete", "KELO", "0.0.0.0", "C:\\none.txt", "1"}, 1, "no file C:\\none.txt"},
      {{"transfer", "--help"}, 0, "KIND 1:"},
      {{"transfer", "upload", "KELO", "B", "C:\\data\\f.txt", "C:\\in\\x", "one"}, 2, "KIND must be a whole number"},
      {{"cfp", "write", "C:\\nofolder\\queue"}, 1, "cfp write C:\\nofolder\\queue: cannot open the file: No such file or directory", "text"},
      {{"cfp", "write", "C:\\data"}, 1, "cfp write C:\\data: cannot open the file: Is a directory", "text"},
      {{"cfp", "write", "Y:\\queue"}, 1, "cfp write Y:\\queue: no such drive", "text"},
      {{"db", "set", "C:\\nofolder\\bank", "K", "V"}, 1, "C:\\nofolder\\bank"},
      {{"db", "set", "C:\\data", "K", "V"}, 1, "C:\\data"},
      {{"db", "create", "C:\\nofolder\\bank"}, 1, "C:\\nofolder\\bank"},
      {{"db", "create", "C:\\data"}, 1, "C:\\data"},
      {{"db", "append-serial", "C:\\nofolder\\bank", "P", "V"}, 1, "C:\\nofolder\\bank"},
      {{"db", "append-serial", "Y:\\bank", "P", "V"}, 1, "Y:\\bank"},
      {{"nodes", "--bogus"}, 2, "usage: qor nodes"},
      {{"bogus"}, 2, "unknown command 'bogus'"},
  };
  for (const Case& c : cases) {
    // Every case omits the program name, so "qor" is put in front here.
    std::vector<std::string> args{"qor"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const test::ProgramRun r = on(a, args, c.stdinText);
    std::string call;
    // Each argument is wrapped in brackets so an empty one stays visible in a failure message,
    // e.g. the upload with an empty host prints " [transfer] [upload] [KELO] [] ...".
    for (const auto& s : c.args) call += " [" + s + "]";
    EXPECT_EQ(r.exitCode, c.exitCode) << call << "\n" << r.err;
    // A successful case must leave stderr empty and print its text on stdout; an empty says is
    // found in any output.
    if (c.exitCode == 0) {
      EXPECT_EQ(r.err, "") << call;
      EXPECT_NE(r.out.find(c.says), std::string::npos) << call << "\n" << r.out;
      continue;
    }
    EXPECT_NE(r.err.find(c.says), std::string::npos) << call << "\n" << r.err;
    // rfind from position 0 only matches at the start, so this checks the message begins with
    // "qor: ".
    EXPECT_EQ(r.err.rfind("qor: ", 0), 0u) << call << "\n" << r.err;
    // Only exit code 1 is held to a single line and an empty stdout; the exit-2 usage errors are
    // checked for their text and prefix alone.
    if (c.exitCode == 1) {
      EXPECT_EQ(test::LineCount(r.err), 1) << call << "\n" << r.err;
      EXPECT_EQ(r.out, "") << call;
    }
  }
  // Nothing that was refused left a trace.
  EXPECT_FALSE(fs::exists(a.Host("C:\\nofolder")));
  // The accepted uploads wrote C:\in\f.txt on A with the text written before the loop.
  EXPECT_EQ(a.Read("C:\\in\\f.txt"), "file");

  // A STATUS that cannot be written.
  ASSERT_EQ(on(a, {"qor", "db", "set", "C:\\FileLoc", "STATUS", "C:\\nofolder\\STATUS"}).exitCode, 0);
  // The databank entry just set points STATUS into a folder that does not exist, so registering
  // must fail with exit 1 and name that path.
  const test::ProgramRun r = on(a, {"qor", "status", "register", "KELO"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("could not write STATUS (C:\\nofolder\\STATUS)"), std::string::npos) << r.err;
}
