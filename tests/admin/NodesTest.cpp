// `qor nodes` as a user runs it: the computers of a cluster, which are online and since when.
#include "admin/ProgramRun.h"
#include "support/Files.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qor;

// Both computers join the same share, but only A runs a qorc daemon, so A should be listed online
// and B, which never starts one, offline.
TEST(QorNodes, ListsTheComputersOfTheClusterOnlineOrNot) {
  test::TempPrefix a("nodes-a"), b("nodes-b");
  const std::string share = a.MakeHostDir("share"), scratch = a.MakeHostDir("scratch");
  const auto on = [&](const test::TempPrefix& who, const std::vector<std::string>& args) {
    return test::RunProgram(args, {{"QOR_PREFIX", who.prefix()}});
  };
  ASSERT_EQ(on(a, {"qor", "init", "--id", "A", "--cluster", share}).exitCode, 0);
  ASSERT_EQ(on(b, {"qor", "init", "--id", "B", "--cluster", share}).exitCode, 0);
  test::Daemons d;
  ASSERT_GT(d.Start(a, {"qorc", "--poll-ms", "5"}, scratch + "/qorc-a"), 0);
  std::string text;
  // B's listing is polled until it starts with A's online line, because A shows online only after
  // its daemon has run; text keeps the last reading so that a timeout prints it.
  ASSERT_TRUE(test::WaitUntil([&] {
    text = on(b, {"qor", "nodes"}).out;
    return text.find("A  online   since ") == 0;
  })) << text;
  EXPECT_NE(text.find("\nB  offline  since "), std::string::npos) << text;
  EXPECT_NE(text.find("(this computer)"), text.find("A  online")) << text;
  EXPECT_EQ(test::LineCount(text), 2);
  const test::ProgramRun json = on(b, {"qor", "nodes", "--json"});
  EXPECT_EQ(json.exitCode, 0);
  EXPECT_NE(json.out.find("{\"computer\": \"A\", \"online\": true, \"since\": \""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("{\"computer\": \"B\", \"online\": false, \"since\": \""), std::string::npos) << json.out;
  // The entry holding "this": true is followed directly by the closing bracket, so the computer
  // running the command, B here, comes last in the array.
  EXPECT_NE(json.out.find("\"this\": true}\n]"), std::string::npos) << json.out;

  // A computer whose share is not there says so rather than listing nobody.
  fs::rename(share, share + ".away");
  // The share is renamed away for this one command and back straight after, so the unmounted case
  // is checked without leaving the cluster broken.
  const test::ProgramRun away = on(a, {"qor", "nodes"});
  fs::rename(share + ".away", share);
  EXPECT_EQ(away.exitCode, 1);
  EXPECT_NE(away.err.find("is the share mounted?"), std::string::npos) << away.err;
}

namespace {

// The fingerprint `qor init` printed for the key pair it made or found.
std::string FingerprintIn(const std::string& initOut) {
  // The fingerprint is taken as the 19 characters after the 13-character marker "(fingerprint ";
  // without the marker the result is empty, which the size check in the test catches.
  const auto at = initOut.find("(fingerprint ");
  return at == std::string::npos ? std::string{} : initOut.substr(at + 13, 19);
}

}  // namespace

TEST(QorNodes, ShowsEachKeyAndPinsANewOneOnlyWhenAsked) {
  test::TempPrefix a("keys-a"), b("keys-b");
  const std::string share = a.MakeHostDir("share");
  const auto on = [&](const test::TempPrefix& who, const std::vector<std::string>& args) {
    return test::RunProgram(args, {{"QOR_PREFIX", who.prefix()}});
  };
  const test::ProgramRun initA = on(a, {"qor", "init", "--id", "A", "--cluster", share});
  const test::ProgramRun initB = on(b, {"qor", "init", "--id", "B", "--cluster", share});
  ASSERT_EQ(initA.exitCode, 0);
  ASSERT_EQ(initB.exitCode, 0);
  const std::string fpA = FingerprintIn(initA.out), fpB = FingerprintIn(initB.out);
  ASSERT_EQ(fpA.size(), 19u) << initA.out;
  EXPECT_NE(initA.out.find("created     key pair C:\\QOR\\QOR\\Computer.key"), std::string::npos) << initA.out;
  // The secret half is never printed, nor put into the share.
  const std::string secret = a.Read("C:\\QOR\\QOR\\Computer.key");
  ASSERT_FALSE(secret.empty());
  EXPECT_EQ(initA.out.find(secret.substr(0, 32)), std::string::npos);
  for (const auto& e : fs::recursive_directory_iterator(share))
    if (e.is_regular_file()) {
      EXPECT_EQ(test::ReadHostFile(e.path().string()).find(secret.substr(0, 32)), std::string::npos);
    }
  // A second init that finds the key pair already there reports nothing as created.
  EXPECT_EQ(on(a, {"qor", "init"}).out.find("created"), std::string::npos);

  // Before pinning, B lists A's key as not pinned and its own as own; pin then records the
  // fingerprint A published.
  std::string text = on(b, {"qor", "nodes"}).out;
  EXPECT_NE(text.find("key " + fpA + " not pinned yet\n"), std::string::npos) << text;
  EXPECT_NE(text.find("key " + fpB + " (own)  (this computer)"), std::string::npos) << text;
  test::ProgramRun pin = on(b, {"qor", "nodes", "pin", "A"});
  EXPECT_EQ(pin.exitCode, 0);
  EXPECT_EQ(pin.out, "pinned the key of A: " + fpA + "\n");
  EXPECT_NE(on(b, {"qor", "nodes"}).out.find("key " + fpA + " pinned\n"), std::string::npos);

  // A makes a new key pair: B sees the change and believes the new key only once told to.
  fs::remove(a.Host("C:\\QOR\\QOR\\Computer.key"));
  // With its key file removed, A's init makes a new pair and publishes it; B then marks A's key
  // CHANGED and names the pinned fingerprint until it pins again.
  const test::ProgramRun again = on(a, {"qor", "init"});
  const std::string fpA2 = FingerprintIn(again.out);
  ASSERT_NE(fpA2, fpA) << again.out;
  EXPECT_NE(again.out.find("(publishes key " + fpA2 + ")"), std::string::npos) << again.out;
  text = on(b, {"qor", "nodes"}).out;
  EXPECT_NE(text.find("key " + fpA2 + " CHANGED (pinned " + fpA + ")"), std::string::npos) << text;
  const test::ProgramRun json = on(b, {"qor", "nodes", "--json"});
  EXPECT_NE(json.out.find("\"fingerprint\": \"" + fpA2 + "\", \"key\": \"changed\", \"pinned_fingerprint\": \"" + fpA + "\""),
            std::string::npos) << json.out;
  // The computer is given in lowercase; pin accepts it, echoes the name as typed and reports the
  // fingerprint it replaced.
  pin = on(b, {"qor", "nodes", "pin", "a"});
  EXPECT_EQ(pin.out, "pinned the key of a: " + fpA2 + " (was " + fpA + ")\n");
  EXPECT_NE(on(b, {"qor", "nodes"}).out.find("key " + fpA2 + " pinned\n"), std::string::npos);

  // Each refusal pairs its arguments with the exit code and the start of stderr: 1 for a computer
  // outside the cluster or for this computer's own key, 2 for a usage error.
  struct Refused {
    std::vector<std::string> args;
    int rc;
    const char* says;
  } refused[] = {
      {{"qor", "nodes", "pin", "C"}, 1, "qor: nodes pin: [C] is not a computer of the cluster\n"},
      {{"qor", "nodes", "pin", "B"}, 1, "qor: nodes pin: this computer checks its own items with its own key\n"},
      {{"qor", "nodes", "pin"}, 2, "qor: usage: qor nodes [--json] | qor nodes pin COMPUTER\n"},
  };
  for (const auto& r : refused) {
    const test::ProgramRun run = on(b, r.args);
    EXPECT_EQ(run.exitCode, r.rc) << r.says;
    // Comparing find with 0 requires the message at the very start of stderr, not just somewhere
    // in it.
    EXPECT_EQ(run.err.find(r.says), 0u) << run.err;
  }
}
