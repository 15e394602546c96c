// The job source of the running program over a real share folder: it reads on its own thread,
// sees records come, change and go, keeps to the jobs of its computer, and writes cancel marks.
#include "cluster/ClusterShare.h"
#include "host/FileOps.h"
#include "support/FakeJobSource.h"
#include "support/TempPrefix.h"
#include "support/Wait.h"
#include "windows/SharedJobSource.h"

#include <gtest/gtest.h>

using namespace qor;
using State = transfer::JobRecord::State;

TEST(SharedJobSource, ReadsTheJobsOfItsComputerAsTheyComeChangeAndGoAndWritesCancelMarks) {
  test::TempPrefix p("job-source");
  p.Write("C:\\share\\Nodes\\A", "INTERNAL FLAG=EXISTS!\r\n");
  const cluster::ClusterShare share("C:\\share\\Nodes");
  transfer::JobRecords records(share);
  auto mine = test::CopyRecord("j1", "A", "C:\\a.bin", "B", "C:\\in\\a.bin", State::Copying);
  auto toMe = test::CopyRecord("j2", "B", "C:\\b.bin", "A", "C:\\in\\b.bin", State::Queued);
  auto others = test::CopyRecord("j3", "B", "C:\\c.bin", "C", "C:\\in\\c.bin", State::Copying);
  for (const auto* r : {&mine, &toMe, &others}) ASSERT_TRUE(records.Write(*r));
  p.Write("C:\\share\\Jobs\\junk.rec", "not a record");

  windows::SharedJobSource source(share, "a");  // addresses compare without regard to case
  const auto ids = [&] {
    std::string s;
    if (auto l = source.Latest())
      for (const auto& r : l->records) s += r.id + ":" + transfer::StateName(r.state) + ":" + std::to_string(r.bytesDone) + " ";
    return s;
  };
  ASSERT_TRUE(test::WaitUntil([&] { return ids() == "j2:queued:0 j1:copying:0 "; })) << ids();

  // Rewritten records are seen (an unfinished one is read every round, whatever its stamp).
  mine.bytesDone = 5;
  toMe.state = State::Failed;
  ASSERT_TRUE(records.Write(mine));
  ASSERT_TRUE(records.Write(toMe));
  source.Wake();
  ASSERT_TRUE(test::WaitUntil([&] { return ids() == "j2:failed:0 j1:copying:5 "; })) << ids();
  const auto generation = source.Latest()->generation;

  source.RequestCancel("j1");
  ASSERT_TRUE(test::WaitUntil([&] { return records.CancelRequested("j1"); }));
  EXPECT_EQ(source.Latest()->generation, generation);  // nothing changed, no new reading

  ASSERT_TRUE(host::Remove(records.RecordPath("j2")));
  source.Wake();
  ASSERT_TRUE(test::WaitUntil([&] { return ids() == "j1:copying:5 "; })) << ids();
}
