// The admin tool's messaging commands, run as the built executable.
#include "MessagingFixture.h"

#include "support/Processes.h"

#include <algorithm>

namespace qor::test {
namespace {

// Result of one run of the tool: its exit code and what it wrote to standard output and standard
// error. exitCode stays -1 until a run fills it.
struct QorRun {
  int exitCode = -1;
  std::string out, err;
};

class QorCommandsTest : public MessagingFixture {
 protected:
  // Texts and requests go only to computers of the cluster.
  static constexpr const char* kNodes = "QORC Cluster Nodes=C:\\Nodes\r\n";
  // Writes a file named after the address into C:\Nodes, the folder kNodes names. The tests that
  // call it also put kNodes into FileLoc.
  void JoinCluster(const std::string& address) {
    P().Write("C:\\Nodes\\" + address, "INTERNAL FLAG = DELETED!\r\n");
  }
  // args arrives by value, so putting "qor" in front as the program name changes only this copy.
  QorRun Qor(std::vector<std::string> args) {
    args.insert(args.begin(), "qor");
    const Ran r = qor::test::Run(args);
    return {r.rc, r.out, r.err};
  }
};

TEST_F(QorCommandsTest, UrlPrintsItsPartsSeparatedByTabs) {
  const QorRun r = Qor({"url", "qor://10.0.0.7/C:\\data\\a.txt"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "qor\t10.0.0.7\tC:\\data\\a.txt\n");
}

// WriteFileLoc replaces FileLoc whole, so OSKA_COMM is repeated here; "KELO interface" names the
// input file that receive reads.
TEST_F(QorCommandsTest, SendConsoleAndReceiveMeetInTheInputFiles) {
  WriteFileLoc(std::string("OSKA_COMM=") + kOska + "\r\nKELO interface=C:\\in\\KELO.POF\r\n" + kNodes);
  JoinCluster("10.0.0.7");
  QorRun r = Qor({"send-console", "10.0.0.7", "KELO: Access please"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The entry goes into the console input file named by FileLoc's "QORC PO Input", with the local
  // address from STATUS as its source.
  EXPECT_EQ(EntryBody(kConsoleInput),
            (std::vector<std::string>{std::string("SET SOURCE = ") + kThisComputer,
                                      "SENDTO [10.0.0.7] KELO: Access please"}));

  P().Write("C:\\in\\KELO.POF", std::string(cfp::kEntryHeader) +
                                    "12-12-2026 10:00:00\r\nSET SOURCE = 10.0.0.7\r\nline1\r\nline2\r\n");
  r = Qor({"receive", "KELO"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // receive prints the source, a tab, and then the text lines joined by CR LF with no final line
  // end; afterwards it empties the input file.
  EXPECT_EQ(r.out, "10.0.0.7\tline1\r\nline2");
  EXPECT_EQ(P().Read("C:\\in\\KELO.POF"), "");
}

TEST_F(QorCommandsTest, TransferCommandsReachTheRequests) {
  WriteFileLoc(std::string("OSKA_COMM=") + kOska + "\r\n" + kNodes);
  JoinCluster("10.0.0.7");
  P().Write("C:\\a\\x.txt", "payload");
  std::filesystem::create_directories(P().Host("C:\\b"));
  QorRun r = Qor({"transfer", "upload", "KELO", "0.0.0.0", "C:\\a\\x.txt", "C:\\b\\x.txt", "1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(P().Read("C:\\b\\x.txt"), "payload");

  // A request for another computer gets a job, whose record its asker can follow ('qor jobs').
  const auto withoutJob = [](std::vector<std::string> body) {
    // The id must be non-empty and hold no space, backslash, slash or colon. Removing its line
    // lets the rest of the body be compared exactly.
    const auto job = std::find_if(body.begin(), body.end(), [](const std::string& l) { return l.rfind("JobId ", 0) == 0; });
    EXPECT_NE(job, body.end());
    if (job != body.end()) {
      EXPECT_GT(job->size(), 6u);
      EXPECT_EQ(job->find_first_of(" \\/:", 6), std::string::npos) << *job;
      body.erase(job);
    }
    return body;
  };
  r = Qor({"transfer", "download", "KELO", "", "qor://10.0.0.7/C:\\a\\x.txt", "2", "C:\\b\\y.txt", "--if-exists", "keep-both"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutJob(EntryBody("C:\\oska\\1")),
            (std::vector<std::string>{"FromFileLoc \"KELO interface\"", "fteAction Copy",
                                      "FromName 10.0.0.7", "FromPath C:\\a\\x.txt",
                                      "ToPath C:\\b\\y.txt", "IfExists KeepBoth", "", ""}));

  r = Qor({"transfer", "delete", "KELO", "10.0.0.7", "C:\\a\\x.txt", "1"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(withoutJob(EntryBody("C:\\oska\\2")),
            (std::vector<std::string>{"ToName 10.0.0.7", "FromFileLoc \"KELO interface\"",
                                      "fteAction Delete", "ToPath C:\\a\\x.txt", "", ""}));
}

// Each case must exit with 2, explain on standard error and print nothing on standard output.
// Among them are a non-numeric last argument, --timeout without --wait, and --if-exists on a
// delete.
TEST_F(QorCommandsTest, UsageErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> bad = {
      {"url"},
      {"url", "a", "b"},
      {"send-console", "10.0.0.7"},
      {"receive"},
      {"receive", ""},
      {"transfer"},
      {"transfer", "move", "KELO", "a", "b", "1"},
      {"transfer", "upload", "KELO", "h", "C:\\a", "C:\\b"},
      {"transfer", "upload", "KELO", "h", "C:\\a", "C:\\b", "one"},
      {"transfer", "download", "KELO", "h", "C:\\a", "2x", "C:\\b"},
      {"transfer", "delete", "KELO", "h", "C:\\a", ""},
      {"transfer", "upload", "KELO", "h", "C:\\a", "C:\\b", "1", "--if-exists", "overwrite"},
      {"transfer", "upload", "KELO", "h", "C:\\a", "C:\\b", "1", "--if-exists"},
      {"transfer", "upload", "KELO", "h", "C:\\a", "C:\\b", "1", "--wait", "--timeout", "soon"},
      {"transfer", "upload", "KELO", "h", "C:\\a", "C:\\b", "1", "--wait", "--timeout=-1"},
      {"transfer", "upload", "KELO", "h", "C:\\a", "C:\\b", "1", "--timeout", "5"},
      {"transfer", "upload", "KELO", "h", "C:\\a", "C:\\b", "1", "--fast"},
      {"transfer", "delete", "KELO", "h", "C:\\a", "1", "--if-exists", "skip"},
      {"jobs", "--xml"},
  };
  for (const auto& args : bad) {
    const QorRun r = Qor(args);
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    EXPECT_EQ(r.exitCode, 2) << shown;
    EXPECT_FALSE(r.err.empty()) << shown;
    EXPECT_EQ(r.out, "") << shown;
  }
  // No rejected call reached the messaging directory.
  EXPECT_FALSE(P().Has("C:\\oska\\1"));
}

}  // namespace
}  // namespace qor::test
