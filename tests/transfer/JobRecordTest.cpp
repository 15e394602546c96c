// Job records in the cluster share: what a record says survives writing and reading, what
// another computer could place there is refused, and the store finds, cancels and cleans them.
#include "cluster/ClusterShare.h"
#include "host/FileOps.h"
#include "keys/SignedItem.h"
#include "keys/Signing.h"
#include "setup/ComputerSetup.h"
#include "support/Modules.h"
#include "support/TempPrefix.h"
#include "transfer/JobRecord.h"
#include "transfer/SpoolJob.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

using namespace qor;
using transfer::JobRecord;
using transfer::JobRecords;

namespace {

// Builds a Copying record from A to B with progress, final path, checksum and one resume set;
// reason, endedMs and sourceRemoved stay at their defaults for tests to set.
JobRecord Sample(const std::string& id = "A-1") {
  JobRecord r;
  r.id = id;
  r.asker = "A";
  r.action = "Copy";
  r.fromComputer = "A";
  r.fromPath = "C:\\out\\big file.bin";
  r.toComputer = "B";
  r.toPath = "D:\\in\\big file.bin";
  r.ifExists = "KeepBoth";
  r.bytesDone = 4 << 20;
  r.bytesTotal = 200'000'000;
  r.state = JobRecord::State::Copying;
  r.finalPath = "D:\\in\\big file (2).bin";
  r.startedMs = 1'781'000'000'000;
  r.updatedMs = 1'781'000'000'250;
  r.checksum = "0123456789abcdef";
  r.resumes = 1;
  r.resumedAt = 4 << 20;
  return r;
}

}  // namespace

TEST(JobRecord, WritesAndReadsBackEveryField) {
  JobRecord r = Sample();
  r.reason = "target folder missing: D:\\in";
  const auto back = JobRecord::Parse(r.Serialize());
  ASSERT_TRUE(back);
  // Comparing the two serialized texts checks every field at once, including the ones given no
  // expectation of their own.
  EXPECT_EQ(back->Serialize(), r.Serialize());
  EXPECT_EQ(back->state, JobRecord::State::Copying);
  EXPECT_EQ(back->bytesTotal, 200'000'000);
  EXPECT_EQ(back->finalPath, r.finalPath);
  EXPECT_EQ(back->resumedAt, 4 << 20);
  EXPECT_FALSE(back->Finished());
  // Each of these four states makes a parsed record Finished, while the Copying record above is
  // not.
  for (auto s : {JobRecord::State::Arrived, JobRecord::State::Failed, JobRecord::State::Skipped,
                 JobRecord::State::Cancelled}) {
    r.state = s;
    EXPECT_TRUE(JobRecord::Parse(r.Serialize())->Finished()) << transfer::StateName(s);
  }
}

TEST(JobRecord, AMoveIsSettledOnlyOnceItsSourceWent) {
  JobRecord r = Sample();
  r.action = "Move";
  r.state = JobRecord::State::Arrived;
  auto back = JobRecord::Parse(r.Serialize());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->Finished());
  // A Move that arrived is Finished yet not Settled until sourceRemoved is set and survives the
  // round trip.
  EXPECT_FALSE(back->Settled()) << "arrived, its source not yet removed";
  r.sourceRemoved = true;
  back = JobRecord::Parse(r.Serialize());
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->sourceRemoved);
  EXPECT_TRUE(back->Settled());
  // r still holds state Arrived and sourceRemoved true here; only the action changes on each pass.
  for (const char* action : {"MakeFolder", "Rename"}) {
    r.action = action;
    back = JobRecord::Parse(r.Serialize());
    ASSERT_TRUE(back) << action;
    EXPECT_TRUE(back->Settled()) << action;
  }
}

TEST(JobRecord, AReasonWithLineBreaksStaysOneLineAndIsBounded) {
  JobRecord r = Sample();
  r.state = JobRecord::State::Failed;
  // The line breaks would otherwise start a forged State line, and the 5000 x's push the reason
  // past kMaxReason.
  r.reason = "disk full\r\nState arrived\r\n" + std::string(5000, 'x');
  const auto back = JobRecord::Parse(r.Serialize());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->state, JobRecord::State::Failed);
  // Each CR and LF became a space: "disk full", two spaces, "State arrived" and one space make
  // these 25 characters, and the state stayed Failed.
  EXPECT_EQ(back->reason.substr(0, 25), "disk full  State arrived ");
  EXPECT_LE(back->reason.size(), JobRecord::kMaxReason);
}

TEST(JobRecord, WhatIsNoRecordIsRefused) {
  const std::string good = Sample().Serialize();
  // Replaces the first line starting with the prefix, through its CRLF, with the given text; an
  // empty replacement drops that line.
  auto replaced = [&](const std::string& line, const std::string& with) {
    std::string s = good;
    const size_t at = s.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    return s.replace(at, s.find("\r\n", at) + 2 - at, with);
  };
  // Each case breaks one rule: path-like or hidden ids, missing Id or State lines, unknown values,
  // malformed or overflowing numbers, a non-hex checksum, a bare CR in a path, oversized fields or
  // text, and empty input.
  const std::string cases[] = {
      replaced("Id ", "Id ..\\escape\r\n"),
      replaced("Id ", "Id .hidden\r\n"),
      replaced("Id ", ""),
      replaced("Action ", "Action Format\r\n"),
      replaced("State ", "State done\r\n"),
      replaced("State ", ""),
      replaced("BytesDone ", "BytesDone 12abc\r\n"),
      replaced("BytesDone ", "BytesDone -5\r\n"),
      replaced("Started ", "Started 99999999999999999999999\r\n"),
      replaced("IfExists ", "IfExists Overwrite\r\n"),
      replaced("Checksum ", "Checksum not-hex\r\n"),
      replaced("ToPath ", "ToPath D:\\a\rState arrived\r\n"),
      replaced("ToPath ", "ToPath " + std::string(JobRecord::kMaxPath + 1, 'p') + "\r\n"),
      good + std::string(JobRecord::kMaxBytes, ' '),
      "",
  };
  for (const auto& text : cases) EXPECT_FALSE(JobRecord::Parse(text)) << text.substr(0, 200);
  // Lines a later version may add are passed over.
  EXPECT_TRUE(JobRecord::Parse(good + "Speed 12\r\n"));
}

TEST(JobRecords, StoreFindsCancelsAndCleans) {
  test::TempPrefix p;
  // The share names the Nodes folder; records land in the sibling C:\Share\Jobs, where the test
  // also places files directly.
  const cluster::ClusterShare share("C:\\Share\\Nodes");
  JobRecords records(share);

  JobRecord mine = Sample("A-1");
  JobRecord theirs = Sample("C-1");
  theirs.asker = theirs.fromComputer = "C";
  theirs.toComputer = "B";
  theirs.startedMs = mine.startedMs + 10;
  // A-0 is the only finished record, started before A-1 and ended at 1000, which lets Clean below
  // remove it.
  JobRecord old = Sample("A-0");
  old.state = JobRecord::State::Arrived;
  old.startedMs = mine.startedMs - 10;
  old.endedMs = 1000;
  for (const auto& r : {mine, theirs, old}) ASSERT_TRUE(records.Write(r)) << r.id;
  JobRecord bad = Sample("..");
  EXPECT_EQ(records.Write(bad).code(), host::Result::Code::Refused);

  ASSERT_TRUE(records.Read("A-1"));
  EXPECT_EQ(records.Read("A-1")->Serialize(), mine.Serialize());
  EXPECT_FALSE(records.Read("nothing"));
  EXPECT_FALSE(records.Read("..\\Nodes\\A"));
  // A record placed under another job's name is not that job's.
  p.Write("C:\\Share\\Jobs\\X-9.rec", mine.Serialize());
  // The file X-9.rec holds A-1's text, and Read refuses a record whose own id differs from its
  // file name.
  EXPECT_FALSE(records.Read("X-9"));
  p.Write("C:\\Share\\Jobs\\junk.rec", "not a record");

  auto ids = [](const std::vector<JobRecord>& v) {
    std::vector<std::string> out;
    for (const auto& r : v) out.push_back(r.id);
    return out;
  };
  // Lists newest start first: C-1 started at +10, A-1 at 0, A-0 at -10; " b " matching B shows
  // names are trimmed and matched without case.
  EXPECT_EQ(ids(records.Involving("A")), (std::vector<std::string>{"A-1", "A-0"}));
  EXPECT_EQ(ids(records.Involving(" b ")), (std::vector<std::string>{"C-1", "A-1", "A-0"}));
  EXPECT_TRUE(records.Involving("D").empty());

  EXPECT_FALSE(records.CancelRequested("A-1"));
  EXPECT_TRUE(records.RequestCancel("A-1"));
  EXPECT_TRUE(records.CancelRequested("A-1"));
  // RequestCancel returns false for a finished job and for an unknown id; for A-1 it also makes
  // CancelRequested true.
  EXPECT_FALSE(records.RequestCancel("A-0")) << "an arrived job cannot be cancelled";
  EXPECT_FALSE(records.RequestCancel("missing"));

  // With 5000 passed, A-0 (ended at 1000) goes, unfinished records stay, and A-1's cancel request
  // survives the cleaning.
  records.Clean(5000);
  EXPECT_FALSE(records.Read("A-0")) << "finished long ago";
  EXPECT_TRUE(records.Read("A-1")) << "still running";
  EXPECT_TRUE(records.CancelRequested("A-1"));
  EXPECT_TRUE(records.Read("C-1"));
}

// The service that writes a record signs it for its job; a reader that acts on it believes only
// a signature of a computer the job involves, over exactly what the record says.
TEST(JobRecords, ARecordIsBelievedOnlyAsSignedByAComputerTheJobInvolves) {
  test::TempPrefix p("signed-records");
  test::ResetModules();
  setup::SetupOptions o;
  o.id = "A";
  std::ostringstream out, err;
  ASSERT_EQ(setup::ComputerSetup::Run(o, out, err), 0) << err.str();
  test::ResetModules();
  const cluster::ClusterShare share = cluster::ClusterShare::Locate();
  JobRecords records(share);
  // Fresh keys for B and C; MarkNode below registers their public keys so their signatures can be
  // checked.
  const auto keyB = keys::ComputerKey::FromSecret(keys::MakeKeyPair().secretKey);
  const auto keyC = keys::ComputerKey::FromSecret(keys::MakeKeyPair().secretKey);
  ASSERT_TRUE(keyB && keyC);
  ASSERT_TRUE(share.MarkNode("B", true, false, keyB->PublicKey()));
  ASSERT_TRUE(share.MarkNode("C", true, false, keyC->PublicKey()));
  const std::string jobs = share.JobsDir() + "\\";
  ASSERT_TRUE(records.Write(Sample("A-1")));
  const std::string written = p.Read(jobs + "A-1.rec");
  // Write signs with this computer's name A for job A-1 and appends the signature line after the
  // record text.
  ASSERT_NE(written.find("\r\nSignature A>A-1 "), std::string::npos) << written;

  // Signs exactly the serialized text with the given key, signer name and job, so each can be
  // varied alone.
  const auto signedAs = [](const keys::ComputerKey& key, const char* signer, const std::string& forJob, const JobRecord& r) {
    const std::string text = r.Serialize();
    return text + keys::SignatureLine(cluster::kJobRecord, signer, forJob, text, key) + "\r\n";
  };
  JobRecord arrived = Sample("A-1");
  arrived.state = JobRecord::State::Arrived;
  std::string edited = written;
  // Both texts are 13 characters, so the record stays well formed but no longer matches A's
  // signature.
  edited.replace(edited.find("State copying"), 13, "State arrived");
  struct Case {
    const char* what;
    std::string text;
    const char* signer;
  } cases[] = {
      {"as this computer wrote it", written, "A"},
      {"signed by the receiving computer", signedAs(*keyB, "B", "A-1", arrived), "B"},
      {"its state rewritten", edited, ""},
      {"signed for another job", signedAs(*keyB, "B", "A-2", arrived), ""},
      {"signed by a computer the job does not involve", signedAs(*keyC, "C", "A-1", arrived), ""},
      {"B's name with C's key", signedAs(*keyC, "B", "A-1", arrived), ""},
      {"unsigned, as an older service writes it", arrived.Serialize(), ""},
  };
  // An empty expected signer means ReadSigned still returns the record but believes no one's
  // signature for it.
  for (const auto& c : cases) {
    p.Write(jobs + "A-1.rec", c.text);
    const auto read = records.ReadSigned("A-1");
    ASSERT_TRUE(read) << c.what;
    EXPECT_EQ(read->signer, c.signer) << c.what;
    // Shown all the same: a view for people.
    EXPECT_TRUE(records.Read("A-1")) << c.what;
  }
}

TEST(JobRecords, FinishedRecordsBeyondTheBoundGoOldestFirst) {
  test::TempPrefix p;
  JobRecords records(cluster::ClusterShare("C:\\Share\\Nodes"));
  // Three more failed records than kMaxFinished, with endedMs rising with i, so A-0, A-1 and A-2
  // are the oldest beyond the bound.
  const std::size_t n = JobRecords::kMaxFinished + 3;
  for (std::size_t i = 0; i < n; ++i) {
    JobRecord r = Sample("A-" + std::to_string(i));
    r.state = JobRecord::State::Failed;
    r.endedMs = 10'000 + static_cast<std::int64_t>(i);
    ASSERT_TRUE(records.Write(r));
  }
  records.Clean(0);
  EXPECT_FALSE(records.Read("A-0"));
  EXPECT_FALSE(records.Read("A-2"));
  EXPECT_TRUE(records.Read("A-3"));
  EXPECT_TRUE(records.Read("A-" + std::to_string(n - 1)));
}

TEST(JobRecords, NewIdsAreUniquePlainNamesOfTheAsker) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    // Askers alternate between an address and a plain name; all 1000 ids must be valid and
    // distinct.
    const std::string id = transfer::NewJobId(i % 2 ? "10.0.0.7" : "B");
    EXPECT_TRUE(transfer::IsJobId(id)) << id;
    EXPECT_TRUE(seen.insert(id).second) << id;
  }
  EXPECT_EQ(transfer::NewJobId("B").substr(0, 2), "B-");
  EXPECT_TRUE(transfer::IsJobId(transfer::NewJobId("..\\x")));
}

TEST(SpoolJob, NewLinesRoundTripAndAreChecked) {
  transfer::SpoolJob j;
  j.action = "Deliver";
  j.from = "A";
  j.fromPath = "C:\\a";
  j.toPath = "D:\\b";
  j.jobId = "A-1";
  j.ifExists = "Skip";
  j.size = 123;
  j.checksum = "00000000000000ff";
  j.blockSize = 8 << 20;
  j.run = "0123456789abcdef";
  const auto back = transfer::SpoolJob::Parse(j.Serialize());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Serialize(), j.Serialize());
  // Only Action, From and ToPath: a job without the newer lines still parses.
  const std::string base = "Action Deliver\r\nFrom A\r\nToPath D:\\b\r\n";
  EXPECT_TRUE(transfer::SpoolJob::Parse(base)) << "an older service's job";
  // Each extra breaks one newer rule: a path-like JobId, unknown IfExists, negative Size, a
  // two-digit Checksum, a BlockSize of 1, or a Run too short or not hex.
  for (const char* extra : {"JobId ..\r\n", "IfExists Always\r\n", "Size -1\r\n", "Checksum 12\r\nSize 1\r\nBlockSize 4096\r\n",
                            "Checksum 00000000000000ff\r\nSize 1\r\nBlockSize 1\r\n", "Run 12\r\n",
                            "Run 00000000000000FG\r\n"})
    EXPECT_FALSE(transfer::SpoolJob::Parse(base + extra)) << extra;
}
