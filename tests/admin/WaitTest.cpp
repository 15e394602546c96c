// `qor transfer --wait` and `qor jobs` as a user runs them, against the built transfer services
// of two computers: the exit code and the words of each way a job can end.
#include "admin/ProgramRun.h"
#include "support/TwoComputers.h"

#include <filesystem>
#include <gtest/gtest.h>

#ifdef KELO_TEST_QT_JSON
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#endif

namespace fs = std::filesystem;
using namespace qor;

namespace {

test::ProgramRun On(const test::TempPrefix& who, const std::vector<std::string>& args) {
  return test::RunProgram(args, {{"QOR_PREFIX", who.prefix()}});
}

std::vector<std::string> Upload(const std::string& from, const std::string& to, std::vector<std::string> options) {
  std::vector<std::string> args{"qor", "transfer", "upload", "KELO", "B", from, to, "1"};
  args.insert(args.end(), options.begin(), options.end());
  return args;
}

}  // namespace

TEST(QorWait, FollowsAJobToItsEndAndSaysHowItEnded) {
  test::TwoComputers c("wait");
  if (!c.shared.skipReason().empty()) GTEST_SKIP() << c.shared.skipReason();
  ASSERT_TRUE(c.Init());
  c.a.Write("C:\\src\\f.bin", std::string(3 * 1000 * 1000, 'k'));
  fs::create_directories(c.b.Host("C:\\in"));

  // No service takes the request yet: --timeout gives up, says where the job stood, and the
  // job goes on once a service runs.
  test::ProgramRun r = On(c.a, Upload("C:\\src\\f.bin", "C:\\in\\early.bin", {"--wait", "--timeout", "0.3"}));
  EXPECT_EQ(r.exitCode, 124) << r.err;
  EXPECT_NE(r.err.find("not finished after 0.3 s (waiting for the transfer service"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("qor jobs"), std::string::npos) << r.err;

  ASSERT_TRUE(c.StartTransfers("5"));
  r = On(c.a, Upload("C:\\src\\f.bin", "C:\\in\\f.bin", {"--wait"}));
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(c.b.Read("C:\\in\\f.bin"), c.a.Read("C:\\src\\f.bin"));
  // Not a terminal: plain lines, the last one saying where it arrived and that it was checked.
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("arrived B:C:\\in\\f.bin: 2.86 MB"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", verified (xxh3 "), std::string::npos) << r.out;

  // A folder missing on B fails the job, and the reason reaches the asker here.
  r = On(c.a, Upload("C:\\src\\f.bin", "C:\\missing\\f.bin", {"--wait"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("qor: transfer upload C:\\src\\f.bin -> C:\\missing\\f.bin: failed: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("C:\\missing"), r.err.rfind("C:\\missing")) << "the reason names the folder: " << r.err;
  r = On(c.a, Upload("C:\\src\\f.bin", "C:\\in\\f.bin", {"--wait", "--if-exists", "skip"}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(": skipped: a file already exists at C:\\in\\f.bin"), std::string::npos) << r.err;

  // qor jobs: all four, newest first, the early one arrived meanwhile.
  ASSERT_TRUE(test::WaitUntil([&] { return c.b.Has("C:\\in\\early.bin"); }));
  r = On(c.a, {"qor", "jobs"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.rfind("JOB", 0), 0u) << r.out;
  EXPECT_EQ(test::LineCount(r.out), 5) << r.out;
  EXPECT_NE(r.out.find("skipped"), std::string::npos) << r.out;
  r = On(c.b, {"qor", "jobs", "--json"});  // the receiving computer sees them too
  EXPECT_EQ(r.exitCode, 0) << r.err;
#ifdef KELO_TEST_QT_JSON
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << r.out;
  const QJsonArray jobs = doc.array();
  ASSERT_EQ(jobs.size(), 4) << r.out;
  QStringList states;
  for (const auto& j : jobs) states << j.toObject().value("state").toString();
  EXPECT_EQ(states.join(","), "skipped,failed,arrived,arrived");
  const QJsonObject failed = jobs[1].toObject();
  EXPECT_EQ(failed.value("to_path").toString(), "C:\\missing\\f.bin");
  EXPECT_FALSE(failed.value("reason").toString().isEmpty());
  EXPECT_EQ(jobs[2].toObject().value("bytes_total").toInteger(), 3'000'000);
  EXPECT_EQ(jobs[2].toObject().value("percent").toInt(), 100);
#else
  EXPECT_EQ(r.out.rfind("[\n {\"id\": \"", 0), 0u) << r.out;
#endif
}
