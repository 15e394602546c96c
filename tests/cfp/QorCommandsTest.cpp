/*
 * Tests the qor admin tool's cfp and status subcommands by spawning the built binary with
 * posix_spawn and connecting its stdin, stdout and stderr to three pipes. Qor writes all of the
 * input, closes stdin, drains stdout and then stderr, and reaps the child to get its exit code.
 * The tests check byte-exact write, read and delete of queue entries, the refusal of texts whose
 * lines begin with three dashes, status answers read back through the databank, and exit code 2
 * for malformed command lines.
 */
#include "CfpFixture.h"
#include "status/Status.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Declared so the child inherits this process's environment.
extern char** environ;

using namespace qor;

namespace {

// rc stays -1 when the tool could not be started or did not exit normally.
struct Result {
  int rc = -1;
  std::string out, err;
};

// Reads until end of file or an error, then closes the descriptor, so each pipe end is consumed
// only once.
std::string Drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return s;
}

// Runs the admin tool with an argument vector, feeding `input` on stdin (small outputs only).
Result Qor(std::vector<std::string> args, const std::string& input = "") {
  // The binary's full path is both the file that is spawned and the program name in argv.
  const std::string exe = test::BinDir() + "/qor";
  args.insert(args.begin(), exe);
  int in[2], out[2], err[2];
  if (::pipe(in) || ::pipe(out) || ::pipe(err)) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // File actions run in order: the pipe ends are moved onto 0, 1 and 2 first, so closing all six
  // originals afterwards leaves the child only its standard descriptors.
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&fa, fd);
  std::vector<char*> argv;
  // args is a by-value copy, so its strings can give the mutable char pointers that posix_spawn
  // expects.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  Result r;
  // A failed spawn returns rc -1 with empty output.
  if (spawned != 0) return r;
  (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  // Stdout is read to its end before stderr is read at all; a child that fills the stderr pipe
  // first would block, hence small outputs only.
  r.out = Drain(out[0]);
  r.err = Drain(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal is reported as -1 rather than as an exit code.
  r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace

class QorCommands : public test::CfpFixture {};

TEST_F(QorCommands, CfpWriteReadDeleteCarryBytesVerbatim) {
  const std::string queue = "C:\\in.POF";
  const std::string text("a\0b\tc\r\nd", 8);
  EXPECT_EQ(Qor({"cfp", "write", queue}, text).rc, 0);
  EXPECT_EQ(Qor({"cfp", "write", queue}, "second").rc, 0);
  EXPECT_EQ(Qor({"cfp", "read", queue}).out, text + "\r\n");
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
  for (const std::string text : {"---x", "a\r\n---x", "a\n--- Entry by CFP Default on\r\nb"}) {
    SCOPED_TRACE(text);
    const Result r = Qor({"cfp", "write", queue}, text);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.err.rfind("qor: ", 0), 0u) << r.err;
  }
  EXPECT_FALSE(prefix.Has(queue));
  // Inside, the queue's entry point refuses it as well, with a log line.
  cfp::SetCfpLog(true);
  std::string path = queue;
  // The result is not checked here; the absence of the file and the log line show the refusal.
  cfp::WriteEntry(path, "a\r\n---x");
  EXPECT_FALSE(prefix.Has(queue));
  EXPECT_NE(prefix.Read(host::ProgramDir() + "\\CFP_use.log").find("Refused (C:\\in.POF): a line of the text starts with"),
            std::string::npos);
  EXPECT_EQ(Qor({"cfp", "write", queue}, "a -- b\r\n-- c").rc, 0);  // dashes elsewhere are text
}

TEST_F(QorCommands, StatusCommandsPrintTheirAnswers) {
  EXPECT_EQ(Qor({"status", "running", "KELO"}).out, "no\n");
  EXPECT_EQ(Qor({"status", "register", "KELO"}).rc, 0);
  EXPECT_EQ(Qor({"status", "running", "KELO"}).out, "yes\n");
  EXPECT_EQ(Qor({"status", "installed", "KELO"}).out, "yes\n");
  EXPECT_EQ(Qor({"status", "unregister", "KELO"}).rc, 0);
  EXPECT_EQ(Qor({"status", "running", "KELO"}).out, "no\n");
  EXPECT_EQ(Qor({"status", "info", "KELO", "Author", "A. Writer"}).rc, 0);
  // The info command's value is read back under the key "KELO Author".
  EXPECT_EQ(db::Query(status::StatusPath(), "KELO Author"), "A. Writer");
  (void)db::Set(status::StatusPath(), "Local ID", "10.0.0.7");
  EXPECT_EQ(Qor({"status", "local-id"}).out, "10.0.0.7\n");
  EXPECT_EQ(Qor({"status", "pulse"}).out, "1000\n");
}

TEST_F(QorCommands, UsageErrorsExitWith2) {
  const std::vector<std::vector<std::string>> bad = {
      {"cfp"}, {"cfp", "write"}, {"cfp", "peek", "C:\\x"}, {"cfp", "read", "C:\\x", "extra"},
      {"status"}, {"status", "running"}, {"status", "info", "A", "B"}, {"status", "local-id", "x"},
      {"status", "bogus"},
  };
  for (const auto& args : bad) {
    const Result r = Qor(args);
    EXPECT_EQ(r.rc, 2) << args.size();
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.err.rfind("qor: ", 0), 0u) << r.err;
  }
}
