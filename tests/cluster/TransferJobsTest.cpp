// Transfers as their asker follows them, between the built services of two computers: the job
// record in the share through every stage, the checksum that catches damaged data, a copy that
// goes on after its service was killed, cancelling, and what happens to an existing target.
#include "setup/ComputerSetup.h"
#include "support/Files.h"
#include "support/Processes.h"
#include "support/TwoComputers.h"
#include "transfer/BlockCopy.h"
#include "transfer/JobRecord.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <cstring>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <iostream>

namespace fs = std::filesystem;
using namespace qor;
using test::WaitUntil;
using transfer::JobRecord;
using State = JobRecord::State;

namespace {

constexpr std::int64_t kMB = 1000 * 1000;

// Two computers with their transfer services (started by each test), and the means to ask A's
// service for jobs and to read their records as a follower on either computer would.
struct Jobs : test::TwoComputers {
  Jobs() : TwoComputers("jobs"), commA(a.Host(setup::ComputerSetup::kMessagingDir)) {}

  bool Ready() { return shared.skipReason().empty() && Init(); }
  pid_t StartOska(const test::TempPrefix& on, int paceMs = 0, const char* faultAt = nullptr) {
    if (paceMs > 0) ::setenv("QOR_TEST_TRANSFER_PACE_MS", std::to_string(paceMs).c_str(), 1);
    if (faultAt) ::setenv("QOR_TEST_FAULT", faultAt, 1);
    const pid_t pid = d.Start(on, {"oska", "--poll-ms", "5"}, logs + (&on == &a ? "/oska-a" : "/oska-b") +
                                                                 std::to_string(++started));
    ::unsetenv("QOR_TEST_TRANSFER_PACE_MS");
    ::unsetenv("QOR_TEST_FAULT");
    return pid;
  }
  void Kill(pid_t pid, int signal = SIGKILL) {
    ::kill(pid, signal);
    test::WaitExit(pid);
    std::erase(d.pids, pid);
  }
  // A request as a program on A writes it.
  void Ask(const std::string& body) {
    const std::string path = commA + "/" + std::to_string(++asked);
    const std::string tmp = commA + "/.asking";
    std::ofstream(tmp, std::ios::binary) << "--- Entry by CFP Default on 12-13-2026 07:00:00.5\r\n"
                                         << "FromFileLoc \"KELO interface\"\r\n"
                                         << body << "\r\n\r\n";
    fs::rename(tmp, path);
  }
  void Upload(const std::string& id, const std::string& from, const std::string& to, const std::string& ifExists = {}) {
    Ask("ToName B\r\nfteAction Copy\r\nFromPath " + from + "\r\nToPath " + to + "\r\nJobId " + id + "\r\n" +
        (ifExists.empty() ? "" : "IfExists " + ifExists + "\r\n"));
  }
  std::optional<JobRecord> Record(const std::string& id) const {
    // As the file server holds it: past every client's cache when the share is mounted.
    return JobRecord::Parse(test::ReadHostFile(shared.backing() + "/Jobs/" + id + ".rec"));
  }
  std::optional<JobRecord> WaitEnd(const std::string& id) const {
    std::optional<JobRecord> r;
    WaitUntil([&] {
      r = Record(id);
      return r && r->Finished();
    });
    return r;
  }
  std::string Log(const test::TempPrefix& on) const { return test::ReadHostFile(on.Host("C:\\QOR\\OSKA\\OSKA.log")); }
  // No data, job, partial copy or checkpoint left in either spool.
  std::vector<std::string> SpoolLeftovers() const {
    std::vector<std::string> out;
    for (const char* who : {"A", "B"})
      for (const auto& e : fs::directory_iterator(shared.backing() + "/Spool/" + who))
        out.push_back(e.path().filename().string());
    return out;
  }

  std::string commA;
  int asked = 0, started = 0;
};

// A file of n bytes whose every MiB differs, so a block out of place shows.
void MakeFile(const test::TempPrefix& on, const std::string& win, std::int64_t n, unsigned seed = 1) {
  const std::string path = on.Host(win);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 rng(seed);
  std::string block(1 << 20, '\0');
  for (std::int64_t done = 0; done < n;) {
    for (size_t i = 0; i < block.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(block.data() + i, &v, 8);
    }
    const std::int64_t len = std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), n - done);
    out.write(block.data(), len);
    done += len;
  }
}

bool SameBytes(const std::string& p, const std::string& q) {
  std::ifstream a(p, std::ios::binary), b(q, std::ios::binary);
  if (!a || !b || fs::file_size(p) != fs::file_size(q)) return false;
  std::string x(1 << 20, '\0'), y(1 << 20, '\0');
  while (a && b) {
    a.read(x.data(), static_cast<std::streamsize>(x.size()));
    b.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (a.gcount() != b.gcount() || std::memcmp(x.data(), y.data(), static_cast<size_t>(a.gcount())) != 0) return false;
  }
  return true;
}

}  // namespace

TEST(TransferJobs, ABigUploadArrivesCheckedAndAFailureReachesTheAsker) {
  Jobs j;
  if (!j.shared.skipReason().empty()) GTEST_SKIP() << j.shared.skipReason();
  ASSERT_TRUE(j.Init());
  MakeFile(j.a, "C:\\data\\big.bin", 200 * kMB);
  j.a.Write("C:\\data\\small.txt", "small");
  fs::create_directories(j.b.Host("C:\\in"));
  ASSERT_GT(j.StartOska(j.a), 0);
  ASSERT_GT(j.StartOska(j.b), 0);
  j.Upload("A-big", "C:\\data\\big.bin", "C:\\in\\big.bin");
  j.Upload("A-nofolder", "C:\\data\\small.txt", "C:\\nope\\small.txt");
  // As older programs ask: no job id, yet a record all the same.
  j.Ask("ToName B\r\nfteAction Copy\r\nFromPath C:\\data\\small.txt\r\nToPath C:\\in\\old.txt\r\n");

  const auto big = j.WaitEnd("A-big");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->state, State::Arrived) << big->reason;
  EXPECT_EQ(big->bytesDone, 200 * kMB);
  EXPECT_EQ(big->bytesTotal, 200 * kMB);
  EXPECT_EQ(big->finalPath, "C:\\in\\big.bin");
  EXPECT_EQ(big->checksum.size(), 16u);
  EXPECT_EQ(big->asker, "A");
  EXPECT_EQ(big->fromComputer, "A");
  EXPECT_EQ(big->toComputer, "B");
  EXPECT_GT(big->startedMs, 0);
  EXPECT_GE(big->endedMs, big->startedMs);
  EXPECT_EQ(big->resumes, 0);
  EXPECT_TRUE(SameBytes(j.a.Host("C:\\data\\big.bin"), j.b.Host("C:\\in\\big.bin")));
  // B checked the data against the checksum A made while reading it.
  EXPECT_NE(j.Log(j.b).find("C:\\in\\big.bin, 200000000 bytes, checksum " + big->checksum), std::string::npos) << j.Log(j.b);

  // B did the failing work; A's follower reads how it ended, in plain words.
  const auto failed = j.WaitEnd("A-nofolder");
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->state, State::Failed);
  EXPECT_EQ(failed->reason, "target folder missing: C:\\nope");
  EXPECT_FALSE(j.b.Has("C:\\nope"));
  // In A's log too: B's report once the data had come, or A's own line when B ended the job
  // while the data was on its way.
  EXPECT_TRUE(WaitUntil([&] { return j.Log(j.a).find("target folder missing: C:\\nope") != std::string::npos; }))
      << j.Log(j.a);
  EXPECT_TRUE(WaitUntil([&] {
    for (const auto& e : fs::directory_iterator(j.share + "/Jobs")) {
      const auto r = JobRecord::Parse(test::ReadHostFile(e.path().string()));
      if (r && r->toPath == "C:\\in\\old.txt" && r->state == State::Arrived && r->asker == "A" && r->checksum.size() == 16)
        return true;
    }
    return false;
  }));
  EXPECT_EQ(j.b.Read("C:\\in\\old.txt"), "small");
  EXPECT_TRUE(WaitUntil([&] { return j.SpoolLeftovers().empty(); })) << ::testing::PrintToString(j.SpoolLeftovers());
}

TEST(TransferJobs, ACopyWhoseServiceWasKilledGoesOnFromItsCheckpoint) {
  Jobs j;
  if (!j.shared.skipReason().empty()) GTEST_SKIP() << j.shared.skipReason();
  ASSERT_TRUE(j.Init());
  MakeFile(j.a, "C:\\data\\big.bin", 200 * kMB, 7);
  fs::create_directories(j.b.Host("C:\\in"));
  // A's copy is slowed down so that the kill surely falls in its middle.
  const pid_t slow = j.StartOska(j.a, 40);
  ASSERT_GT(slow, 0);
  ASSERT_GT(j.StartOska(j.b), 0);
  j.Upload("A-resume", "C:\\data\\big.bin", "C:\\in\\big.bin");
  std::optional<JobRecord> r;
  ASSERT_TRUE(WaitUntil([&] {
    r = j.Record("A-resume");
    return r && r->state == State::Copying && r->bytesDone >= 80 * kMB;
  }));
  j.Kill(slow);
  const std::int64_t before = j.Record("A-resume")->bytesDone;
  EXPECT_LT(before, 200 * kMB);
  EXPECT_TRUE(fs::exists(j.share + "/Spool/B/.A-resume.part"));
  EXPECT_FALSE(j.b.Has("C:\\in\\big.bin"));

  ASSERT_GT(j.StartOska(j.a), 0);
  const auto done = j.WaitEnd("A-resume");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->state, State::Arrived) << done->reason;
  EXPECT_EQ(done->resumes, 1);
  // Went on from the last checkpoint before the kill, not from the start. Checkpoints follow
  // each other by time, not by block, so how far behind the record's figure the last one lies
  // depends on the machine's speed.
  EXPECT_GT(done->resumedAt, 0);
  EXPECT_LE(done->resumedAt, before);
  EXPECT_NE(j.Log(j.a).find("RESUMED upload"), std::string::npos) << j.Log(j.a);
  EXPECT_TRUE(SameBytes(j.a.Host("C:\\data\\big.bin"), j.b.Host("C:\\in\\big.bin")));
  EXPECT_TRUE(WaitUntil([&] { return j.SpoolLeftovers().empty(); })) << ::testing::PrintToString(j.SpoolLeftovers());
}

// B's service is killed while it checks what arrived (reading the spool, or where the spool
// lies on another file system, copying it beside the target and reading that); started again,
// it goes on checking from what it had found, not from the start.
TEST(TransferJobs, AReceivingCheckWhoseServiceWasKilledGoesOnWhereItWas) {
  Jobs j;
  if (!j.shared.skipReason().empty()) GTEST_SKIP() << j.shared.skipReason();
  ASSERT_TRUE(j.Init());
  MakeFile(j.a, "C:\\data\\big.bin", 200 * kMB, 9);
  fs::create_directories(j.b.Host("C:\\in"));
  // Only A's service runs at first: the whole job waits in B's spool.
  ASSERT_GT(j.StartOska(j.a), 0);
  j.Upload("A-check", "C:\\data\\big.bin", "C:\\in\\big.bin");
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(j.share + "/Spool/B/A-check.job"); }));
  // B's check is slowed down so that the kill falls in its middle, after it kept what it found.
  const pid_t slow = j.StartOska(j.b, 150);
  ASSERT_GT(slow, 0);
  auto keptSome = [](const std::string& path) {
    const auto c = transfer::Checkpoint::Parse(test::ReadHostFile(path));
    return c && !c->hashes.empty();
  };
  ASSERT_TRUE(WaitUntil([&] {
    return keptSome(j.share + "/Spool/B/.A-check.checked") || keptSome(j.b.Host("C:\\in") + "/.A-check.ckpt");
  }));
  j.Kill(slow);
  EXPECT_FALSE(j.b.Has("C:\\in\\big.bin"));
  ASSERT_GT(j.StartOska(j.b), 0);
  const auto done = j.WaitEnd("A-check");
  ASSERT_TRUE(done);
  EXPECT_EQ(done->state, State::Arrived) << done->reason;
  EXPECT_NE(j.Log(j.b).find("RESUMED "), std::string::npos) << j.Log(j.b);
  EXPECT_TRUE(SameBytes(j.a.Host("C:\\data\\big.bin"), j.b.Host("C:\\in\\big.bin")));
  EXPECT_TRUE(WaitUntil([&] { return j.SpoolLeftovers().empty(); })) << ::testing::PrintToString(j.SpoolLeftovers());
}

// A's service is killed after handing a job over to B (whose service is not running yet; the
// next start finds it handed over and drops its request), then in the middle of an upload and in
// the middle of a copy on A itself, whose requests someone removes each time. Started again, A
// ends each copy that nothing carries any more as failed and removes its partial copy (in B's
// spool, beside the target), and leaves the handed-over job, still "copying" with no request
// either, to B.
TEST(TransferJobs, AnInterruptedCopyWhoseRequestWasRemovedEndsFailedAndLeavesNothing) {
  Jobs j;
  if (!j.shared.skipReason().empty()) GTEST_SKIP() << j.shared.skipReason();
  ASSERT_TRUE(j.Init());
  j.a.Write("C:\\data\\x.txt", "payload");
  MakeFile(j.a, "C:\\data\\big.bin", 60 * kMB, 9);
  fs::create_directories(j.b.Host("C:\\in"));
  fs::create_directories(j.a.Host("C:\\in"));
  const pid_t dying = j.StartOska(j.a, 0, "transfer-handed-over");
  ASSERT_GT(dying, 0);
  j.Upload("A-handed", "C:\\data\\x.txt", "C:\\in\\x.txt");
  EXPECT_EQ(test::WaitExit(dying), 86);
  std::erase(j.d.pids, dying);
  auto removeTakenRequests = [&] {
    int removed = 0;
    for (const auto& e : fs::directory_iterator(j.commA))
      if (e.path().filename().string().find(".oska.") != std::string::npos) removed += fs::remove(e.path());
    return removed;
  };
  // The copies are slowed down (8 blocks, a quarter of a second after each) so that the kills
  // surely fall in their middle.
  const std::string partInSpool = j.share + "/Spool/B/.A-orphan.part";
  const std::string partHere = j.a.Host("C:\\in\\.A-here.part"), ckptHere = j.a.Host("C:\\in\\.A-here.ckpt");

  pid_t slow = j.StartOska(j.a, 250);
  ASSERT_GT(slow, 0);
  j.Upload("A-orphan", "C:\\data\\big.bin", "C:\\in\\big.bin");
  ASSERT_TRUE(WaitUntil([&] {
    const auto r = j.Record("A-orphan");
    return r && r->state == State::Copying && r->bytesDone > 0 && fs::exists(partInSpool);
  }));
  j.Kill(slow);
  EXPECT_EQ(removeTakenRequests(), 1);

  j.Ask("ToName A\r\nfteAction Copy\r\nFromPath C:\\data\\big.bin\r\nToPath C:\\in\\big.bin\r\nJobId A-here\r\n");
  slow = j.StartOska(j.a, 250);
  ASSERT_GT(slow, 0);
  ASSERT_TRUE(WaitUntil([&] {
    const auto r = j.Record("A-here");
    return r && r->state == State::Copying && fs::exists(ckptHere);
  }));
  j.Kill(slow);
  EXPECT_EQ(removeTakenRequests(), 1);

  ASSERT_GT(j.StartOska(j.a), 0);
  for (const char* id : {"A-orphan", "A-here"}) {
    const auto r = j.WaitEnd(id);
    ASSERT_TRUE(r) << id;
    EXPECT_EQ(r->state, State::Failed) << id;
    EXPECT_EQ(r->reason, "interrupted, and its request was removed before it could go on") << id;
  }
  EXPECT_FALSE(fs::exists(partInSpool));
  EXPECT_FALSE(fs::exists(j.share + "/Spool/B/.A-orphan.ckpt"));
  EXPECT_TRUE(fs::is_empty(j.a.Host("C:\\in")));
  EXPECT_EQ(j.Record("A-handed")->state, State::Copying);

  ASSERT_GT(j.StartOska(j.b), 0);
  const auto handed = j.WaitEnd("A-handed");
  ASSERT_TRUE(handed);
  EXPECT_EQ(handed->state, State::Arrived) << handed->reason;
  EXPECT_EQ(j.b.Read("C:\\in\\x.txt"), "payload");
  EXPECT_FALSE(j.b.Has("C:\\in\\big.bin"));
  EXPECT_TRUE(WaitUntil([&] { return j.SpoolLeftovers().empty(); })) << ::testing::PrintToString(j.SpoolLeftovers());
}

TEST(TransferJobs, AByteFlippedInTheSpoolIsCaughtAndNothingTakesTheTargetName) {
  Jobs j;
  if (!j.shared.skipReason().empty()) GTEST_SKIP() << j.shared.skipReason();
  ASSERT_TRUE(j.Init());
  MakeFile(j.a, "C:\\data\\f.bin", 20 * kMB, 3);
  fs::create_directories(j.b.Host("C:\\in"));
  // Only A's service runs: the job waits in B's spool until B's starts.
  ASSERT_GT(j.StartOska(j.a), 0);
  j.Upload("A-flip", "C:\\data\\f.bin", "C:\\in\\f.bin");
  const std::string data = j.share + "/Spool/B/A-flip.dat";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(j.share + "/Spool/B/A-flip.job"); }));
  {
    std::fstream f(data, std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(12'345'678);
    const char c = static_cast<char>(f.get());
    f.seekp(12'345'678);
    f.put(static_cast<char>(c ^ 0x10));
  }
  ASSERT_GT(j.StartOska(j.b), 0);
  const auto r = j.WaitEnd("A-flip");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state, State::Failed);
  EXPECT_NE(r->reason.find("checksum mismatch"), std::string::npos) << r->reason;
  EXPECT_FALSE(j.b.Has("C:\\in\\f.bin"));
  EXPECT_TRUE(fs::is_empty(j.b.Host("C:\\in")));
  EXPECT_TRUE(WaitUntil([&] { return j.SpoolLeftovers().empty(); })) << ::testing::PrintToString(j.SpoolLeftovers());
}

// B's service judges the target as soon as the data starts coming into its spool: the job ends
// there and then with B's reason, A stops sending after a block or so, removes what it sent and
// leaves B's end in the record as it is.
TEST(TransferJobs, ATargetThatCannotTakeTheFileEndsTheJobBeforeItsDataIsSent) {
  Jobs j;
  if (!j.shared.skipReason().empty()) GTEST_SKIP() << j.shared.skipReason();
  ASSERT_TRUE(j.Init());
  constexpr std::int64_t kSize = 80 * kMB;  // ten blocks, at least three seconds at this pace
  MakeFile(j.a, "C:\\data\\big.bin", kSize, 7);
  j.b.Write("C:\\in\\there.bin", "old");
  fs::create_directories(j.b.Host("C:\\in\\sub.bin"));
  ASSERT_GT(j.StartOska(j.a, 300), 0);
  ASSERT_GT(j.StartOska(j.b), 0);
  struct Case {
    const char* id;
    const char* to;
    const char* ifExists;
    State state;
    const char* reason;
  } cases[] = {
      {"A-early-nofolder", "C:\\gone\\big.bin", "", State::Failed, "target folder missing: C:\\gone"},
      {"A-early-skip", "C:\\in\\there.bin", "Skip", State::Skipped, "a file already exists at C:\\in\\there.bin"},
      {"A-early-folder", "C:\\in\\sub.bin", "Replace", State::Failed, "target is a folder: C:\\in\\sub.bin"},
  };
  for (const auto& c : cases) j.Upload(c.id, "C:\\data\\big.bin", c.to, c.ifExists);
  for (const auto& c : cases) {
    const auto r = j.WaitEnd(c.id);
    ASSERT_TRUE(r) << c.id;
    EXPECT_EQ(r->state, c.state) << c.id;
    EXPECT_EQ(r->reason, c.reason) << c.id;
    EXPECT_LT(r->bytesDone, kSize / 2) << c.id;
  }
  // A logs B's reason, leaves nothing in either spool and no longer writes the records.
  EXPECT_TRUE(WaitUntil([&] { return j.SpoolLeftovers().empty(); })) << ::testing::PrintToString(j.SpoolLeftovers());
  EXPECT_TRUE(WaitUntil([&] { return fs::is_empty(j.commA); }));
  for (const auto& c : cases) {
    const auto r = j.Record(c.id);
    ASSERT_TRUE(r) << c.id;
    EXPECT_EQ(r->state, c.state) << c.id;
    EXPECT_EQ(r->reason, c.reason) << c.id;
    EXPECT_NE(j.Log(j.a).find(std::string(c.reason) + " (found by [B] before the data arrived)"), std::string::npos)
        << j.Log(j.a);
  }
  EXPECT_EQ(j.b.Read("C:\\in\\there.bin"), "old");
  EXPECT_FALSE(j.b.Has("C:\\gone"));
}

TEST(TransferJobs, ACancelledCopyStopsBetweenBlocksAndLeavesNothing) {
  Jobs j;
  if (!j.shared.skipReason().empty()) GTEST_SKIP() << j.shared.skipReason();
  ASSERT_TRUE(j.Init());
  MakeFile(j.a, "C:\\data\\big.bin", 100 * kMB, 5);
  fs::create_directories(j.b.Host("C:\\in"));
  ASSERT_GT(j.StartOska(j.a, 40), 0);
  ASSERT_GT(j.StartOska(j.b), 0);
  j.Upload("A-cancel", "C:\\data\\big.bin", "C:\\in\\big.bin");
  ASSERT_TRUE(WaitUntil([&] {
    const auto r = j.Record("A-cancel");
    return r && r->state == State::Copying && r->bytesDone > 0;
  }));
  // As JobRecords::RequestCancel marks it.
  std::ofstream(j.share + "/Jobs/A-cancel.cancel") << "Cancel\r\n";
  const auto r = j.WaitEnd("A-cancel");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state, State::Cancelled);
  EXPECT_EQ(r->reason, "cancelled on request");
  EXPECT_LT(r->bytesDone, 100 * kMB);
  EXPECT_FALSE(j.b.Has("C:\\in\\big.bin"));
  EXPECT_TRUE(WaitUntil([&] { return j.SpoolLeftovers().empty(); })) << ::testing::PrintToString(j.SpoolLeftovers());
}

// The asking service dies after handing the job over and before removing the request; the
// other one delivers meanwhile. Started again, the asker carries the request out again and
// finds it done: the file arrives once (KeepBoth would show a second delivery).
TEST(TransferJobs, ARequestCarriedOutAgainAfterARestartDeliversOnce) {
  Jobs j;
  if (!j.shared.skipReason().empty()) GTEST_SKIP() << j.shared.skipReason();
  ASSERT_TRUE(j.Init());
  j.a.Write("C:\\data\\x.txt", "payload");
  fs::create_directories(j.b.Host("C:\\in"));
  const pid_t dying = j.StartOska(j.a, 0, "transfer-handed-over");
  ASSERT_GT(dying, 0);
  j.Upload("A-once", "C:\\data\\x.txt", "C:\\in\\x.txt", "KeepBoth");
  EXPECT_EQ(test::WaitExit(dying), 86);
  std::erase(j.d.pids, dying);
  ASSERT_GT(j.StartOska(j.b), 0);
  const auto r = j.WaitEnd("A-once");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->state, State::Arrived) << r->reason;
  ASSERT_GT(j.StartOska(j.a), 0);
  EXPECT_TRUE(WaitUntil([&] { return fs::is_empty(j.commA); }));
  EXPECT_TRUE(WaitUntil([&] { return j.Log(j.a).find("Job A-once") != std::string::npos; })) << j.Log(j.a);
  EXPECT_EQ(j.b.Read("C:\\in\\x.txt"), "payload");
  EXPECT_EQ(std::distance(fs::directory_iterator(j.b.Host("C:\\in")), fs::directory_iterator{}), 1);
  EXPECT_EQ(j.Record("A-once")->state, State::Arrived);
}

TEST(TransferJobs, AnExistingTargetIsReplacedKeptBesideOrLeftAsTheRequestSays) {
  Jobs j;
  if (!j.shared.skipReason().empty()) GTEST_SKIP() << j.shared.skipReason();
  ASSERT_TRUE(j.Init());
  ASSERT_GT(j.StartOska(j.a), 0);
  ASSERT_GT(j.StartOska(j.b), 0);
  j.a.Write("C:\\data\\new.txt", "new");
  j.b.Write("C:\\data\\new.txt", "new");
  struct Case {
    const char* id;
    const char* how;   // "up": A -> B, "down": B -> A, "here": A -> A
    const char* ifExists;
    bool existing;
    State state;
    const char* atTarget;   // what the target holds afterwards
    const char* besideName; // where the new file went when not at the target
  } cases[] = {
      {"A-up-none", "up", "", true, State::Arrived, "new", nullptr},  // as older programs expect
      {"A-up-replace", "up", "Replace", true, State::Arrived, "new", nullptr},
      {"A-up-keep", "up", "KeepBoth", true, State::Arrived, "old", "A-up-keep (2).txt"},
      {"A-up-keep-free", "up", "KeepBoth", false, State::Arrived, "new", nullptr},
      {"A-up-skip", "up", "Skip", true, State::Skipped, "old", nullptr},
      {"A-up-skip-free", "up", "Skip", false, State::Arrived, "new", nullptr},
      {"A-down-keep", "down", "KeepBoth", true, State::Arrived, "old", "A-down-keep (2).txt"},
      {"A-down-skip", "down", "Skip", true, State::Skipped, "old", nullptr},
      {"A-down-replace", "down", "Replace", true, State::Arrived, "new", nullptr},
      {"A-here-keep", "here", "KeepBoth", true, State::Arrived, "old", "A-here-keep (2).txt"},
      {"A-here-skip", "here", "Skip", true, State::Skipped, "old", nullptr},
  };
  for (const auto& c : cases) {
    const std::string how = c.how;
    const test::TempPrefix& target = how == "up" ? j.b : j.a;
    const std::string to = "C:\\in\\" + std::string(c.id) + ".txt";
    if (c.existing) target.Write(to, "old");
    else fs::create_directories(target.Host("C:\\in"));
    const std::string lines = "JobId " + std::string(c.id) + "\r\n" + (*c.ifExists ? "IfExists " + std::string(c.ifExists) + "\r\n" : "");
    if (how == "up") j.Ask("ToName B\r\nfteAction Copy\r\nFromPath C:\\data\\new.txt\r\nToPath " + to + "\r\n" + lines);
    else if (how == "down") j.Ask("fteAction Copy\r\nFromName B\r\nFromPath C:\\data\\new.txt\r\nToPath " + to + "\r\n" + lines);
    else j.Ask("ToName A\r\nfteAction Copy\r\nFromPath C:\\data\\new.txt\r\nToPath " + to + "\r\n" + lines);
  }
  for (const auto& c : cases) {
    const std::string how = c.how;
    const test::TempPrefix& target = how == "up" ? j.b : j.a;
    const std::string to = "C:\\in\\" + std::string(c.id) + ".txt";
    const auto r = j.WaitEnd(c.id);
    ASSERT_TRUE(r) << c.id;
    EXPECT_EQ(r->state, c.state) << c.id << ": " << r->reason;
    EXPECT_EQ(target.Read(to), c.atTarget) << c.id;
    const std::string beside = c.besideName ? "C:\\in\\" + std::string(c.besideName) : std::string{};
    if (c.besideName) {
      EXPECT_EQ(target.Read(beside), "new") << c.id;
    }
    if (c.state == State::Arrived) {
      EXPECT_EQ(r->finalPath, c.besideName ? beside : to) << c.id;
    }
    if (c.state == State::Skipped) {
      EXPECT_EQ(r->reason, "a file already exists at " + to) << c.id;
    }
  }
  // Nothing else appeared: no temporaries, no second copies.
  EXPECT_EQ(std::distance(fs::directory_iterator(j.b.Host("C:\\in")), fs::directory_iterator{}), 7);
  EXPECT_EQ(std::distance(fs::directory_iterator(j.a.Host("C:\\in")), fs::directory_iterator{}), 7);
}

// B's service killed just before and just after it moves a delivered file into place (where
// the share lies on another file system, after it took the data out of the spool): started
// again, it ends the job as arrived with the one file at its target, no kept-both second copy,
// and nothing left beside it or in the spool.
TEST(TransferJobs, ADeliveryKilledAroundItsMoveIntoPlaceArrivesOnce) {
  Jobs j;
  if (!j.shared.skipReason().empty()) GTEST_SKIP() << j.shared.skipReason();
  ASSERT_TRUE(j.Init());
  fs::create_directories(j.b.Host("C:\\in"));
  ASSERT_GT(j.StartOska(j.a), 0);
  for (const char* step : {"transfer-placing", "transfer-placed"}) {
    SCOPED_TRACE(step);
    const std::string id = std::string("A-") + step, from = "C:\\data\\" + id + ".bin", to = "C:\\in\\" + id + ".bin";
    MakeFile(j.a, from, 3 * kMB + 5, 11);
    const pid_t dying = j.StartOska(j.b, 0, step);
    ASSERT_GT(dying, 0);
    j.Upload(id, from, to, "KeepBoth");
    // It dies at the step, or (a step a share on the drives' file system never reaches)
    // delivers and goes on running.
    int status = 0;
    ASSERT_TRUE(WaitUntil([&] {
      if (::waitpid(dying, &status, WNOHANG) == dying) return true;
      const auto r = j.Record(id);
      return r && r->Finished();
    }));
    // One that delivered is stopped as a user would stop it: killed, it could leave the report
    // it was writing to A half made, which is not what this test is about.
    if (::waitpid(dying, &status, WNOHANG) == 0) j.Kill(dying, SIGTERM);
    else std::erase(j.d.pids, dying);
    const pid_t again = j.StartOska(j.b);
    ASSERT_GT(again, 0);
    const auto r = j.WaitEnd(id);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->state, State::Arrived) << r->reason;
    EXPECT_EQ(r->finalPath, to);
    EXPECT_TRUE(SameBytes(j.a.Host(from), j.b.Host(to)));
    EXPECT_TRUE(WaitUntil([&] { return j.SpoolLeftovers().empty(); })) << ::testing::PrintToString(j.SpoolLeftovers());
    j.Kill(again);
  }
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(j.b.Host("C:\\in"))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A-transfer-placed.bin", "A-transfer-placing.bin"}));
}

// Uploads while both computers' services are killed with SIGKILL at random moments and started
// again: afterwards every upload has arrived whole exactly once (KeepBoth would show a second
// delivery as "name (2)") or its record says it failed, nothing torn lies under a target name,
// and no data is left in the spools.
TEST(TransferJobs, UploadsSurviveBothServicesKilledAtRandomMoments) {
  Jobs j;
  if (!j.shared.skipReason().empty()) GTEST_SKIP() << j.shared.skipReason();
  ASSERT_TRUE(j.Init());
  fs::create_directories(j.b.Host("C:\\in"));
  std::mt19937 rng(::testing::UnitTest::GetInstance()->random_seed());
  constexpr int kUploads = 24;
  std::vector<std::string> ids;
  for (int i = 0; i < kUploads; ++i) {
    // Mostly small files, every fourth one of several blocks.
    const std::int64_t size = i % 4 == 3 ? 17 * kMB + i : 1000 + static_cast<std::int64_t>(rng() % (2 * kMB));
    MakeFile(j.a, "C:\\data\\u" + std::to_string(i) + ".bin", size, 100 + i);
    ids.push_back("A-u" + std::to_string(i));
  }
  // Slowed a little, so that kills fall into copies as well as between them.
  pid_t oska[2] = {j.StartOska(j.a, 15), j.StartOska(j.b, 15)};
  ASSERT_GT(oska[0], 0);
  ASSERT_GT(oska[1], 0);
  int next = 0, kills = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  while (std::chrono::steady_clock::now() < until) {
    if (next < kUploads && rng() % 3 == 0)
      for (int n = 0; n < 3 && next < kUploads; ++n, ++next)
        j.Upload(ids[next], "C:\\data\\u" + std::to_string(next) + ".bin", "C:\\in\\u" + std::to_string(next) + ".bin",
                 "KeepBoth");
    // The kill schedule, not a wait on a condition.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + rng() % 250));
    const int which = static_cast<int>(rng() % 3);  // A, B or both
    for (int k = 0; k < 2; ++k) {
      if (which != 2 && which != k) continue;
      j.Kill(oska[k]);
      ++kills;
      oska[k] = j.StartOska(k == 0 ? j.a : j.b, 15);
      ASSERT_GT(oska[k], 0);
    }
  }
  for (; next < kUploads; ++next)
    j.Upload(ids[next], "C:\\data\\u" + std::to_string(next) + ".bin", "C:\\in\\u" + std::to_string(next) + ".bin",
             "KeepBoth");
  int arrived = 0;
  for (int i = 0; i < kUploads; ++i) {
    const auto r = j.WaitEnd(ids[i]);
    ASSERT_TRUE(r) << ids[i] << " never ended";
    const std::string target = j.b.Host("C:\\in\\u" + std::to_string(i) + ".bin");
    if (r->state == State::Arrived) {
      ++arrived;
      EXPECT_TRUE(SameBytes(j.a.Host("C:\\data\\u" + std::to_string(i) + ".bin"), target)) << ids[i];
    } else {
      EXPECT_EQ(r->state, State::Failed) << ids[i];
      EXPECT_FALSE(fs::exists(target)) << ids[i] << ": " << r->reason;
      ADD_FAILURE() << ids[i] << " failed under kills: " << r->reason;
    }
  }
  // Exactly the arrived files, once each, and nothing hidden beside them.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(j.b.Host("C:\\in"))) names.push_back(e.path().filename().string());
  EXPECT_EQ(static_cast<int>(names.size()), arrived) << ::testing::PrintToString(names);
  // No data left in the spools (small temporaries of killed atomic writes of a job or record
  // may stay; the sweep takes them after ten minutes).
  EXPECT_TRUE(WaitUntil([&] {
    for (const auto& name : j.SpoolLeftovers())
      if (name.rfind(".tmp.", 0) != 0) return false;
    return true;
  })) << ::testing::PrintToString(j.SpoolLeftovers());
  const std::string logA = j.Log(j.a);
  int resumed = 0;
  for (size_t at = logA.find("RESUMED"); at != std::string::npos; at = logA.find("RESUMED", at + 1)) ++resumed;
  std::cout << kills << " kills, " << arrived << " of " << kUploads << " uploads arrived, " << resumed
            << " copies went on from a checkpoint\n";
}
