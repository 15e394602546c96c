/*
 * Tests the qor admin tool's cfp and status subcommands end to end: test::Run starts the tool as a
 * child process with the given arguments and stdin, and each test checks its exit code, stdout and
 * stderr, then looks at the files it left under the fixture's prefix. The cfp tests write, read
 * and delete queue entries. They require that the bytes survive unchanged, that texts which would
 * split into several entries are refused, and that writes which store nothing fail with a reason.
 * The status tests change STATUS through the tool and read it back through the databank, and the
 * last test checks that every malformed command line exits with 2.
 */
#include "CfpFixture.h"
#include "status/Status.h"
#include "support/Processes.h"

#include <vector>

using namespace qor;

namespace {

using Result = test::Ran;

// Runs the admin tool with an argument vector, feeding `input` on stdin.
Result Qor(std::vector<std::string> args, const std::string& input = "") {
  // Puts the tool's name in front as the program name, so each test lists only the subcommand and
  // its arguments.
  args.insert(args.begin(), "qor");
  return test::Run(args, input);
}

}  // namespace

class QorCommands : public test::CfpFixture {};

TEST_F(QorCommands, CfpWriteReadDeleteCarryBytesVerbatim) {
  const std::string queue = "C:\\in.POF";
  // The length is given explicitly because the text holds a NUL byte, which would end a C string
  // right after the "a".
  const std::string text("a\0b\tc\r\nd", 8);
  EXPECT_EQ(Qor({"cfp", "write", queue}, text).rc, 0);
  EXPECT_EQ(Qor({"cfp", "write", queue}, "second").rc, 0);
  // Read prints only the top entry, with a CR LF appended; the second entry stays queued.
  EXPECT_EQ(Qor({"cfp", "read", queue}).out, text + "\r\n");
  // --cfp-log turns the log on for this invocation only, which is why the log holds no lines from
  // the two writes.
  EXPECT_EQ(Qor({"--cfp-log", "cfp", "delete-top", queue}).rc, 0);
  EXPECT_EQ(Qor({"cfp", "read", queue}).out, "second\r\n");
  // The log was on for the one call only, and nothing set aside.
  const std::string log = prefix.Read("C:\\QOR\\QOR\\CFP_use.log");
  EXPECT_NE(log.find("| Deleted top entry from C:\\in.POF, 1, swap "), std::string::npos) << log;
  EXPECT_EQ(log.find("Wrote down"), std::string::npos);
  EXPECT_FALSE(prefix.Has("C:\\QOR\\QOR\\CFP_use.log.x"));
}

TEST_F(QorCommands, CfpWriteRefusesATextThatWouldSplitIntoEntries) {
  const std::string queue = "C:\\in.POF";
  // Each text has a line that starts with three dashes: at the very start, after a CR LF, and
  // after a bare LF; the last one looks like an entry header.
  for (const std::string text : {"---x", "a\r\n---x", "a\n--- Entry by CFP Default on\r\nb"}) {
    SCOPED_TRACE(text);
    const Result r = Qor({"cfp", "write", queue}, text);
    EXPECT_EQ(r.rc, 1);
    // rfind at position 0 is a starts-with test, so stderr must begin with the tool's prefix.
    EXPECT_EQ(r.err.rfind("qor: ", 0), 0u) << r.err;
  }
  EXPECT_FALSE(prefix.Has(queue));
  // Inside, the queue's entry point refuses it as well, with a log line even while the log is off.
  std::string path = queue;
  // The queue's own entry point returns a Refused code for the same kind of text.
  const host::Result refused = cfp::WriteEntry(path, "a\r\n---x");
  EXPECT_EQ(refused.code(), host::Result::Code::Refused);
  EXPECT_FALSE(prefix.Has(queue));
  EXPECT_NE(prefix.Read(host::ProgramDir() + "\\CFP_use.log").find("Write down (C:\\in.POF) ==>> FAILED: a line of the text starts with"),
            std::string::npos);
  // Two dashes, whether mid-line or at the start of a line, are accepted as ordinary text.
  EXPECT_EQ(Qor({"cfp", "write", queue}, "a -- b\r\n-- c").rc, 0);  // dashes elsewhere are text
}

TEST_F(QorCommands, CfpWriteThatWritesNothingSaysWhyAndFails) {
  // A missing folder, a missing drive and a text of blanks alike store nothing.
  for (const auto& [queue, text] : {std::pair<std::string, std::string>{"C:\\no such folder\\in.POF", "x"},
                                    {"Q:\\in.POF", "x"},  // no such drive
                                    {"C:\\in.POF", "  "}}) {
    SCOPED_TRACE(queue + " [" + text + "]");
    const Result r = Qor({"cfp", "write", queue}, text);
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.err.find("nothing written"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(prefix.Has("C:\\in.POF"));
}

TEST_F(QorCommands, StatusCommandsPrintTheirAnswers) {
  // Register makes the program count as running and installed; unregister clears running again.
  EXPECT_EQ(Qor({"status", "running", "KELO"}).out, "no\n");
  EXPECT_EQ(Qor({"status", "register", "KELO"}).rc, 0);
  EXPECT_EQ(Qor({"status", "running", "KELO"}).out, "yes\n");
  EXPECT_EQ(Qor({"status", "installed", "KELO"}).out, "yes\n");
  EXPECT_EQ(Qor({"status", "unregister", "KELO"}).rc, 0);
  EXPECT_EQ(Qor({"status", "running", "KELO"}).out, "no\n");
  EXPECT_EQ(Qor({"status", "info", "KELO", "Author", "A. Writer"}).rc, 0);
  // The info subcommand stores its value under the key made of the program name, a space and the
  // field name.
  EXPECT_EQ(databank::Query(status::StatusPath(), "KELO Author"), "A. Writer");
  (void)databank::Set(status::StatusPath(), "Local ID", "10.0.0.7");
  EXPECT_EQ(Qor({"status", "local-id"}).out, "10.0.0.7\n");
  EXPECT_EQ(Qor({"status", "pulse"}).out, "1000\n");
}

TEST_F(QorCommands, UsageErrorsExitWith2) {
  // Each command line lacks an argument, has one too many, or names an unknown subcommand.
  const std::vector<std::vector<std::string>> bad = {
      {"cfp"}, {"cfp", "write"}, {"cfp", "peek", "C:\\x"}, {"cfp", "read", "C:\\x", "extra"},
      {"status"}, {"status", "running"}, {"status", "info", "A", "B"}, {"status", "local-id", "x"},
      {"status", "bogus"},
  };
  for (const auto& args : bad) {
    const Result r = Qor(args);
    // The argument count is streamed so that the failing case can be told apart.
    EXPECT_EQ(r.rc, 2) << args.size();
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err.rfind("qor: ", 0), 0u) << r.err;
  }
}
