// New folders, renames and moves as `qor transfer mkdir|rename|move --wait` asks them of the
// built services of two computers: each job's record and result, moves that leave the source
// only once the copy arrived, and the refusals of names and paths that cannot be.
#include "setup/ComputerSetup.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TwoComputers.h"
#include "transfer/JobRecord.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qor;
using test::WaitUntil;
using transfer::JobRecord;
using State = JobRecord::State;

namespace {

// Fixture for these tests: two computers A and B sharing one cluster folder. Commands run on A,
// and each of the two transfer services polls every 5 ms.
struct FileOps : test::TwoComputers {
  FileOps() : TwoComputers("fileops") {}
  // Short-circuits: if Init fails, no service is started. Each Start must return a positive pid
  // for the fixture to count as ready.
  bool Ready() {
    return Init() && d.Start(a, {"oska", "--poll-ms", "5"}, logs + "/oska-a") > 0 &&
           d.Start(b, {"oska", "--poll-ms", "5"}, logs + "/oska-b") > 0;
  }
  // qor on A, its output (stdout and stderr) kept.
  struct Outcome {
    int rc = -1;
    std::string out;
  };
  // Each run writes to its own file, numbered by runs (qor1, qor2, …), so a later run never
  // overwrites an earlier run's output that a failing check prints.
  Outcome Qor(std::vector<std::string> args) {
    args.insert(args.begin(), "qor");
    const std::string out = logs + "/qor" + std::to_string(++runs);
    const int rc = test::RunOn(a, args, out);
    return {rc, test::ReadHostFile(out)};
  }
  // With --wait the command blocks until the job settles, so rc reflects the job's outcome: 0 when
  // it arrived, 1 when it failed or was skipped, as the tests below expect.
  Outcome Wait(std::vector<std::string> args) {
    args.push_back("--wait");
    args.push_back("--timeout");
    args.push_back("60");
    return Qor(std::move(args));
  }
  // The newest record of this computer's jobs.
  std::optional<JobRecord> Newest() const {
    // Stays empty when the Jobs folder holds no record that parses. Unparsable files are passed
    // over.
    std::optional<JobRecord> newest;
    for (const auto& e : fs::directory_iterator(shared.backing() + "/Jobs")) {
      auto r = JobRecord::Parse(test::ReadHostFile(e.path().string()));
      // NewestFirst decides the order. A record replaces the current pick only when it ranks ahead
      // of it.
      if (r && (!newest || transfer::NewestFirst(*r, *newest))) newest = r;
    }
    return newest;
  }
  // A request as a program on A writes it, without the checks the command makes first.
  void Ask(const std::string& body) {
    // The request is written under a hidden name and then renamed to a number, so it appears in
    // the messaging folder in one step, already complete. Its header has the shape of a console
    // entry.
    const std::string comm = a.Host(setup::ComputerSetup::kMessagingDir);
    std::ofstream(comm + "/.asking", std::ios::binary) << "--- Entry by CFP Default on 12-13-2026 07:00:00.5\r\n"
                                                       << body << "\r\n\r\n";
    fs::rename(comm + "/.asking", comm + "/" + std::to_string(++asked));
  }
  std::optional<JobRecord> WaitEnd(const std::string& id) const {
    std::optional<JobRecord> r;
    // Re-reads the record until it parses and is settled. WaitUntil's result is ignored, so on
    // timeout the caller gets the last read: nullopt or an unsettled record.
    WaitUntil([&] {
      r = JobRecord::Parse(test::ReadHostFile(shared.backing() + "/Jobs/" + id + ".rec"));
      return r && r->Settled();
    });
    return r;
  }
  // runs numbers the output files of Qor. asked numbers the request files of Ask, starting at 1.
  int runs = 0, asked = 0;
};

// Maps a drive path to where it lies in the host file system under that computer's prefix.
bool IsFolder(const test::TempPrefix& on, const std::string& win) { return fs::is_directory(on.Host(win)); }

}  // namespace

TEST(FileOperations, NewFoldersAreMadeOnEitherComputerWithARecordEach) {
  FileOps f;
  // Skipped, not failed, when no shared folder could be set up on this machine.
  if (!f.shared.skipReason().empty()) GTEST_SKIP() << f.shared.skipReason();
  ASSERT_TRUE(f.Ready());
  // Asked on A for B, so the record names B as target and A as asker.
  auto o = f.Wait({"transfer", "mkdir", "KELO", "B", "C:\\Work"});
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_NE(o.out.find("made folder B:C:\\Work"), std::string::npos) << o.out;
  EXPECT_TRUE(IsFolder(f.b, "C:\\Work"));
  const auto r = f.Newest();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->action, "MakeFolder");
  EXPECT_EQ(r->state, State::Arrived);
  EXPECT_EQ(r->toComputer, "B");
  EXPECT_EQ(r->asker, "A");

  o = f.Wait({"transfer", "mkdir", "KELO", "0.0.0.0", "C:\\Here\\"});
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_TRUE(IsFolder(f.a, "C:\\Here"));

  // qor jobs lists both, saying what they made.
  o = f.Qor({"jobs"});
  // The listing prints the target as computer:path, tagged with what the job made.
  EXPECT_NE(o.out.find("(new folder)  B:C:\\Work"), std::string::npos) << o.out;
}

TEST(FileOperations, NamesAndPathsThatCannotBeAreRefusedWithTheReason) {
  FileOps f;
  if (!f.shared.skipReason().empty()) GTEST_SKIP() << f.shared.skipReason();
  ASSERT_TRUE(f.Ready());
  f.b.Write("C:\\d\\a.txt", "a");
  fs::create_directories(f.b.Host("C:\\d\\sub"));
  // Checked by the command before anything is asked.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } refused[] = {
      {{"transfer", "mkdir", "KELO", "B", "C:\\d\\a:b"}, "\\ / : * ? \" < > |"},
      {{"transfer", "mkdir", "KELO", "B", "C:\\d\\.hidden"}, "begins with a dot"},
      {{"transfer", "mkdir", "KELO", "B", "C:\\d\\trail."}, "ends with a dot"},
      {{"transfer", "mkdir", "KELO", "B", "C:\\d\\NUL.txt"}, "device"},
      {{"transfer", "mkdir", "KELO", "B", "C:\\d\\bad\x01name"}, "control character"},
      {{"transfer", "mkdir", "KELO", "B", "C:\\d\\bad\xff"}, "UTF-8"},
      {{"transfer", "rename", "KELO", "B", "C:\\d\\a.txt", "x?.txt"}, "\\ / : * ? \" < > |"},
      {{"transfer", "mkdir", "KELO", "NOWHERE", "C:\\d\\x"}, "not a computer of the cluster"},
  };
  // These rows run without --wait: the command refuses them itself with rc 1, before any job
  // exists.
  for (const auto& c : refused) {
    const auto o = f.Qor(c.args);
    EXPECT_EQ(o.rc, 1) << c.args.back() << "\n" << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << c.args.back() << "\n" << o.out;
  }
  // Found by B's service, which the command cannot look into: each job fails, saying why.
  const struct {
    std::vector<std::string> args;
    const char* says;
  } failed[] = {
      {{"transfer", "mkdir", "KELO", "B", "C:\\d\\sub"}, "there already: C:\\d\\sub"},
      {{"transfer", "mkdir", "KELO", "B", "C:\\nope\\x"}, "no folder C:\\nope"},
      {{"transfer", "rename", "KELO", "B", "C:\\d\\gone.txt", "g.txt"}, "no such file or folder: C:\\d\\gone.txt"},
      {{"transfer", "rename", "KELO", "B", "C:\\d\\a.txt", "sub"}, "not replaced: C:\\d\\sub"},
      {{"transfer", "rename", "KELO", "B", "C:\\d\\sub", "C:\\d\\sub\\deeper"}, "cannot go into itself"},
  };
  // These pass the command's checks and reach B's service. The job fails there, and the waiting
  // command prints "failed: " and the reason.
  for (const auto& c : failed) {
    const auto o = f.Wait(c.args);
    EXPECT_EQ(o.rc, 1) << c.args.back() << "\n" << o.out;
    EXPECT_NE(o.out.find("failed: "), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(c.says), std::string::npos) << c.args.back() << "\n" << o.out;
  }
  // None of the failed jobs touched what was already there.
  EXPECT_EQ(f.b.Read("C:\\d\\a.txt"), "a");
  EXPECT_TRUE(IsFolder(f.b, "C:\\d\\sub"));

  // A request that skips the command's checks meets the service's: a name that cannot be, a
  // link on the way out of B's drive.
  fs::create_symlink(f.b.root(), f.b.Host("C:\\d\\out"));
  // The tab is a control character in the name. These requests skip the command, so only B's
  // service can refuse them.
  f.Ask("ToName B\r\nfteAction MakeFolder\r\nToPath C:\\d\\tab\there\r\nJobId A-badname\r\n");
  f.Ask("ToName B\r\nfteAction MakeFolder\r\nToPath C:\\d\\out\\made\r\nJobId A-link\r\n");
  // Renames the link itself, as opposed to a path through it. This must fail too, leaving the link
  // in place.
  f.Ask("ToName B\r\nfteAction Rename\r\nFromPath C:\\d\\out\r\nToPath C:\\d\\in\r\nJobId A-linkrename\r\n");
  auto r = f.WaitEnd("A-badname");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state, State::Failed);
  EXPECT_NE(r->reason.find("control character"), std::string::npos) << r->reason;
  r = f.WaitEnd("A-link");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state, State::Failed);
  EXPECT_NE(r->reason.find("link"), std::string::npos) << r->reason;
  // If the link had been followed, "made" would sit at B's prefix root.
  EXPECT_FALSE(fs::exists(f.b.root() + "/made"));
  r = f.WaitEnd("A-linkrename");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state, State::Failed);
  EXPECT_TRUE(fs::is_symlink(f.b.Host("C:\\d\\out")));
}

TEST(FileOperations, RenamesNeverReplaceUnaskedAndMayChangeOnlyTheLetterCase) {
  FileOps f;
  if (!f.shared.skipReason().empty()) GTEST_SKIP() << f.shared.skipReason();
  ASSERT_TRUE(f.Ready());
  f.b.Write("C:\\d\\a.txt", "a");
  f.b.Write("C:\\d\\b.txt", "b");
  // Without --if-exists, an existing target is never replaced: rc 1, both files unchanged.
  auto o = f.Wait({"transfer", "rename", "KELO", "B", "C:\\d\\a.txt", "b.txt"});
  EXPECT_EQ(o.rc, 1) << o.out;
  EXPECT_EQ(f.b.Read("C:\\d\\a.txt"), "a");
  EXPECT_EQ(f.b.Read("C:\\d\\b.txt"), "b");
  // Asked to keep both, it takes a free name beside.
  o = f.Wait({"transfer", "rename", "KELO", "B", "C:\\d\\a.txt", "b.txt", "--if-exists", "keep-both"});
  EXPECT_EQ(o.rc, 0) << o.out;
  // keep-both picks the first free name beside the target. Here that is "b (2).txt", since b.txt
  // is taken.
  EXPECT_EQ(f.b.Read("C:\\d\\b (2).txt"), "a");
  EXPECT_FALSE(fs::exists(f.b.Host("C:\\d\\a.txt")));
  // Only the letter case: the same file under its new spelling.
  o = f.Wait({"transfer", "rename", "KELO", "B", "C:\\d\\b.txt", "B.TXT"});
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_NE(o.out.find("renamed B:C:\\d\\b.txt to B:C:\\d\\B.TXT"), std::string::npos) << o.out;
  std::vector<std::string> names;
  // The listing proves one entry under the new spelling, not a copy beside the old one.
  for (const auto& e : fs::directory_iterator(f.b.Host("C:\\d"))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"B.TXT", "b (2).txt"}));
  // A folder, on this computer.
  fs::create_directories(f.a.Host("C:\\p\\old"));
  f.a.Write("C:\\p\\old\\x.txt", "x");
  // Renaming a folder carries its contents, so x.txt is found under the new name.
  o = f.Wait({"transfer", "rename", "KELO", "0.0.0.0", "C:\\p\\old", "new"});
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_EQ(f.a.Read("C:\\p\\new\\x.txt"), "x");
}

TEST(FileOperations, AMoveBetweenComputersRemovesTheSourceOnlyOnceTheCopyArrived) {
  FileOps f;
  if (!f.shared.skipReason().empty()) GTEST_SKIP() << f.shared.skipReason();
  ASSERT_TRUE(f.Ready());
  f.a.Write("C:\\out\\up.txt", "going up");
  f.b.Write("C:\\there\\down.txt", "coming down");
  f.b.Write("C:\\there\\taken.txt", "B's own");
  fs::create_directories(f.a.Host("C:\\in"));
  f.a.Write("C:\\out\\taken.txt", "A's");

  auto o = f.Wait({"transfer", "move", "upload", "KELO", "B", "C:\\out\\up.txt", "C:\\there\\up.txt", "1"});
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_NE(o.out.find("moved A:C:\\out\\up.txt to B:C:\\there\\up.txt"), std::string::npos) << o.out;
  EXPECT_EQ(f.b.Read("C:\\there\\up.txt"), "going up");
  EXPECT_FALSE(fs::exists(f.a.Host("C:\\out\\up.txt")));
  auto r = f.Newest();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->action, "Move");
  EXPECT_TRUE(r->sourceRemoved);
  EXPECT_EQ(r->checksum.size(), 16u);

  o = f.Wait({"transfer", "move", "download", "KELO", "B", "C:\\there\\down.txt", "1", "C:\\in\\down.txt"});
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_EQ(f.a.Read("C:\\in\\down.txt"), "coming down");
  EXPECT_FALSE(fs::exists(f.b.Host("C:\\there\\down.txt")));

  // A target that is taken: the move is skipped and both files stay as they were.
  o = f.Wait({"transfer", "move", "upload", "KELO", "B", "C:\\out\\taken.txt", "C:\\there\\taken.txt", "1"});
  // A taken target gives rc 1 and "skipped". Neither file moves, so the source stays on A.
  EXPECT_EQ(o.rc, 1) << o.out;
  EXPECT_NE(o.out.find("skipped"), std::string::npos) << o.out;
  EXPECT_EQ(f.a.Read("C:\\out\\taken.txt"), "A's");
  EXPECT_EQ(f.b.Read("C:\\there\\taken.txt"), "B's own");
  // Kept beside it when asked.
  o = f.Wait({"transfer", "move", "upload", "KELO", "B", "C:\\out\\taken.txt", "C:\\there\\taken.txt", "1",
              "--if-exists", "keep-both"});
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_EQ(f.b.Read("C:\\there\\taken (2).txt"), "A's");
  EXPECT_FALSE(fs::exists(f.a.Host("C:\\out\\taken.txt")));
  // A folder does not travel as a move.
  fs::create_directories(f.a.Host("C:\\out\\folder"));
  // No --wait here: the command itself refuses a folder as a move source, and the folder stays.
  o = f.Qor({"transfer", "move", "upload", "KELO", "B", "C:\\out\\folder", "C:\\there\\folder", "1"});
  EXPECT_EQ(o.rc, 1) << o.out;
  EXPECT_TRUE(IsFolder(f.a, "C:\\out\\folder"));
}

TEST(FileOperations, AMoveWithinOneComputerIsARename) {
  FileOps f;
  if (!f.shared.skipReason().empty()) GTEST_SKIP() << f.shared.skipReason();
  ASSERT_TRUE(f.Ready());
  f.a.Write("C:\\x\\f.txt", "f");
  f.a.Write("C:\\y\\f.txt", "other");
  // On one computer, a move onto an existing file is refused like a rename: rc 1, both files kept.
  auto o = f.Wait({"transfer", "move", "upload", "KELO", "0.0.0.0", "C:\\x\\f.txt", "C:\\y\\f.txt", "1"});
  EXPECT_EQ(o.rc, 1) << o.out;
  EXPECT_EQ(f.a.Read("C:\\x\\f.txt"), "f");
  EXPECT_EQ(f.a.Read("C:\\y\\f.txt"), "other");
  o = f.Wait({"transfer", "move", "upload", "KELO", "0.0.0.0", "C:\\x\\f.txt", "C:\\y\\g.txt", "1"});
  EXPECT_EQ(o.rc, 0) << o.out;
  EXPECT_EQ(f.a.Read("C:\\y\\g.txt"), "f");
  EXPECT_FALSE(fs::exists(f.a.Host("C:\\x\\f.txt")));
  const auto r = f.Newest();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->action, "Move");
  EXPECT_TRUE(r->sourceRemoved);
  EXPECT_EQ(r->checksum, "");  // renamed, not copied
}
