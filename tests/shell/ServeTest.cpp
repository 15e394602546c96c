// `kelodesk --serve` as a process: its usage, and the ways it shuts down.
#include "cfp/Cfp.h"
#include "databank/Databank.h"
#include "host/Prefix.h"
#include "status/Status.h"
#include "support/KeloComputer.h"
#include "support/Processes.h"

#include <gtest/gtest.h>

using namespace qor;

namespace {

class Serve : public ::testing::Test {
 protected:
  void SetUp() override {
    test::BecomeKelo(p);
    ASSERT_EQ(test::RunOn(p, {"qor", "init", "--id", "S"}, out), 0) << test::ReadHostFile(out);
  }
  // Starts the server and waits until it has registered and named its input file.
  pid_t Start() {
    const pid_t pid = d.Start(p, {"kelodesk", "--serve"}, out);
    EXPECT_TRUE(test::WaitUntil([&] { return Running() == "YES" && !FileLoc("KELO interface").empty(); }))
        << test::ReadHostFile(out);
    return pid;
  }
  // Reads only: the server owns the files, and a lookup here must not write defaults into them.
  std::string FileLoc(const char* key) {
    databank::ResetForTests();
    return databank::Query(databank::kFileLoc, key);
  }
  std::string Running() {
    const std::string statusPath = FileLoc("STATUS");
    return statusPath.empty() ? "" : host::Upper(databank::Query(statusPath, "KELO running"));
  }
  // Reaps the server once it has ended, so that nothing signals its id afterwards.
  bool Alive(pid_t pid) {
    if (waitpid(pid, nullptr, WNOHANG) == 0) return true;
    for (auto& q : d.pids)
      if (q == pid) q = -1;
    return false;
  }
  void Deliver(const std::string& body) {
    std::string input = FileLoc("KELO interface");
    ASSERT_FALSE(input.empty());
    cfp::WriteEntry(input, body);
  }

  test::TempPrefix p{"serve"};
  std::string out = p.MakeHostDir("out") + "/kelodesk";
  test::Daemons d;
};

}  // namespace

TEST_F(Serve, AnUnknownArgumentPrintsUsageAndExits2) {
  for (const auto& args : {std::vector<std::string>{"kelodesk", "--bogus"}, {"kelodesk", "--serve", "x"}}) {
    EXPECT_EQ(test::RunOn(p, args, out), 2);
    EXPECT_NE(test::ReadHostFile(out).find("usage: kelodesk"), std::string::npos);
  }
}

TEST_F(Serve, ExitFromThisComputerShutsDownAndFromAnotherIsIgnored) {
  const pid_t pid = Start();
  Deliver("SET SOURCE = 10.9.9.9\r\nEXIT");
  ASSERT_TRUE(test::WaitUntil([&] { return test::ReadHostFile(out).find("EXIT from 10.9.9.9 ignored") != std::string::npos; }));
  EXPECT_TRUE(Alive(pid));
  Deliver("SET SOURCE = 0.0.0.0\r\nexit");  // the console of this computer
  ASSERT_TRUE(test::WaitUntil([&] { return !Alive(pid); }));
  EXPECT_EQ(Running(), "NO");
}

TEST_F(Serve, SigtermShutsDownAndUnregisters) {
  const pid_t pid = Start();
  EXPECT_EQ(d.Stop(pid), 0);
  EXPECT_EQ(Running(), "NO");
}
