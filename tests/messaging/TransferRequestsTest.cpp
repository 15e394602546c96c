#include "MessagingFixture.h"

namespace qor::test {
namespace {

using Lines = std::vector<std::string>;
using TransferRequestsTest = MessagingFixture;

// The line a non-empty process name adds; with process "" the entry has no such line.
const Lines kFrom = {"FromFileLoc \"KELO interface\""};

// head arrives by value, so the caller's lists stay as they are and calls can nest.
Lines With(Lines head, const Lines& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

TEST_F(TransferRequestsTest, UploadToAnotherComputerSendsACopyRequest) {
  std::string target = "10.0.0.7", to = "C:\\in\\x.txt";
  EXPECT_TRUE(messaging::RequestUpload("KELO", target, "C:\\a\\x.txt", to, messaging::kPlainPath));
  EXPECT_EQ(EntryBody("C:\\oska\\1"),
            With({"ToName 10.0.0.7"}, With(kFrom, {"fteAction Copy", "FromPath C:\\a\\x.txt",
                                                   "ToPath C:\\in\\x.txt", "", ""})));
}

TEST_F(TransferRequestsTest, DownloadFromAUrlNamesTheSourceInTheBody) {
  std::string source, from = "qor://10.0.0.7/C:\\a\\x.txt";
  // A download body has no ToName line: the source goes out as FromName, which here is taken from
  // the URL.
  EXPECT_TRUE(messaging::RequestDownload("KELO", source, from, messaging::kPathIsUrl, "D:\\b\\x.txt"));
  EXPECT_EQ(EntryBody("C:\\oska\\1"),
            With(kFrom, {"fteAction Copy", "FromName 10.0.0.7", "FromPath C:\\a\\x.txt",
                         "ToPath D:\\b\\x.txt", "", ""}));
  EXPECT_EQ(source, "10.0.0.7");
  EXPECT_EQ(from, "C:\\a\\x.txt");
}

TEST_F(TransferRequestsTest, DeleteAlwaysGoesThroughTheService) {
  P().Write("C:\\a\\x.txt", "keep");
  for (std::string computer : {std::string("10.0.0.7"), std::string(kThisComputer), std::string("0.0.0.0")}) {
    std::string path = "C:\\a\\x.txt";
    EXPECT_TRUE(messaging::RequestDelete("KELO", computer, path, messaging::kPlainPath));
  }
  EXPECT_EQ(P().Read("C:\\a\\x.txt"), "keep") << "nothing is deleted directly";
  const Lines body = {"fteAction Delete", "ToPath C:\\a\\x.txt", "", ""};
  EXPECT_EQ(EntryBody("C:\\oska\\1"), With({"ToName 10.0.0.7"}, With(kFrom, body)));
  EXPECT_EQ(EntryBody("C:\\oska\\2"), With({std::string("ToName ") + kThisComputer}, With(kFrom, body)));
  EXPECT_EQ(EntryBody("C:\\oska\\3"), With({"ToName 0.0.0.0"}, With(kFrom, body)));
}

TEST_F(TransferRequestsTest, DeleteByUrlWritesTheParsedPartsBack) {
  std::string computer = "ignored", path = "qor://10.0.0.7/C:\\a\\x.txt";
  // The "ignored" computer is overwritten by the URL's, and the empty process leaves out the
  // FromFileLoc line.
  EXPECT_TRUE(messaging::RequestDelete("", computer, path, messaging::kPathIsUrl));
  EXPECT_EQ(computer, "10.0.0.7");
  EXPECT_EQ(path, "C:\\a\\x.txt");
  EXPECT_EQ(EntryBody("C:\\oska\\1"), (Lines{"ToName 10.0.0.7", "fteAction Delete", "ToPath C:\\a\\x.txt", "", ""}));
}

TEST_F(TransferRequestsTest, BothEndsHereCopiesDirectly) {
  P().Write("C:\\a\\x.txt", "payload\r\n");
  P().Write("C:\\b\\up.txt", "old contents that are longer");

  std::string target = "0.0.0.0", to = "C:\\b\\up.txt";
  EXPECT_TRUE(messaging::RequestUpload("KELO", target, "C:\\a\\x.txt", to, messaging::kPlainPath));
  EXPECT_EQ(P().Read("C:\\b\\up.txt"), "payload\r\n") << "an existing file is replaced";

  std::string source = " 10.0.0.1 ", from = "C:\\a\\x.txt";
  EXPECT_TRUE(messaging::RequestDownload("KELO", source, from, messaging::kPlainPath, "C:\\b\\down.txt"));
  EXPECT_EQ(P().Read("C:\\b\\down.txt"), "payload\r\n");

  target = "";
  to = std::string("qor://") + kThisComputer + "/C:\\b\\url.txt";
  EXPECT_TRUE(messaging::RequestUpload("KELO", target, "C:\\a\\x.txt", to, messaging::kPathIsUrl));
  EXPECT_EQ(P().Read("C:\\b\\url.txt"), "payload\r\n");
  EXPECT_EQ(target, kThisComputer);
  EXPECT_EQ(to, "C:\\b\\url.txt");

  EXPECT_FALSE(P().Has("C:\\oska\\1")) << "a local copy sends nothing";
}

TEST_F(TransferRequestsTest, EmptyComputerCountsAsRemote) {
  P().Write("C:\\a\\x.txt", "payload");
  // A default-constructed, empty target is not this computer: nothing is copied, and the entry
  // carries "ToName " with no name.
  std::string target, to = "C:\\b\\x.txt";
  EXPECT_TRUE(messaging::RequestUpload("KELO", target, "C:\\a\\x.txt", to, messaging::kPlainPath));
  EXPECT_FALSE(P().Has("C:\\b\\x.txt"));
  EXPECT_EQ(EntryBody("C:\\oska\\1"),
            With({"ToName "}, With(kFrom, {"fteAction Copy", "FromPath C:\\a\\x.txt",
                                          "ToPath C:\\b\\x.txt", "", ""})));
}

TEST_F(TransferRequestsTest, FailedLocalCopyLeavesNoTrace) {
  std::string target = "0.0.0.0", to = "C:\\b\\x.txt";
  // A failed local copy reports Unavailable and does not turn into a request for the service.
  EXPECT_EQ(messaging::RequestUpload("KELO", target, "C:\\a\\missing.txt", to, messaging::kPlainPath).code(), host::Result::Code::Unavailable);
  EXPECT_FALSE(P().Has("C:\\b\\x.txt"));
  EXPECT_FALSE(P().Has("C:\\oska\\1"));
}

TEST_F(TransferRequestsTest, PathsWithLineEndsAreNotSent) {
  // A peer's file name must not smuggle a second directive into the request.
  std::string source = "10.0.0.7", from = "C:\\a\\x.txt\rToPath C:\\QOR\\KELO\\KELO.EXE";
  // A lone CR in from is enough to refuse. The other two calls use CR LF in the path and a lone LF
  // in the destination.
  EXPECT_EQ(messaging::RequestDownload("KELO", source, from, messaging::kPlainPath, "C:\\in\\x.txt").code(), host::Result::Code::Refused);
  std::string computer = "10.0.0.7", path = "C:\\a\r\nToPath C:\\other";
  EXPECT_EQ(messaging::RequestDelete("KELO", computer, path, messaging::kPlainPath).code(), host::Result::Code::Refused);
  std::string target = "10.0.0.7", to = "C:\\in\nx";
  EXPECT_EQ(messaging::RequestUpload("KELO", target, "C:\\a\\x.txt", to, messaging::kPlainPath).code(), host::Result::Code::Refused);
  EXPECT_FALSE(P().Has("C:\\oska\\1"));
}

TEST_F(TransferRequestsTest, AJobIdAndIfExistsTravelInTheBodyAndSendEvenACopyHereToTheService) {
  P().Write("C:\\a\\x.txt", "payload");
  std::string target = "10.0.0.7", to = "C:\\in\\x.txt";
  // The job id and the IfExists value follow ToPath, in that order, as JobId and IfExists lines.
  EXPECT_TRUE(messaging::RequestUpload("KELO", target, "C:\\a\\x.txt", to, messaging::kPlainPath, "A-7", "KeepBoth"));
  EXPECT_EQ(EntryBody("C:\\oska\\1"),
            With({"ToName 10.0.0.7"}, With(kFrom, {"fteAction Copy", "FromPath C:\\a\\x.txt", "ToPath C:\\in\\x.txt",
                                                   "JobId A-7", "IfExists KeepBoth", "", ""})));
  // Both ends here: the service makes the copy, so that the job has its record.
  std::string here = "0.0.0.0", down = "C:\\b\\x.txt";
  EXPECT_TRUE(messaging::RequestDownload("KELO", here, to, messaging::kPlainPath, down, "A-8", "Skip"));
  EXPECT_FALSE(P().Has(down));
  EXPECT_EQ(EntryBody("C:\\oska\\2"), With(kFrom, {"fteAction Copy", "FromName 0.0.0.0", "FromPath C:\\in\\x.txt",
                                                      "ToPath C:\\b\\x.txt", "JobId A-8", "IfExists Skip", "", ""}));
  std::string computer = "10.0.0.7", path = "C:\\in\\x.txt";
  EXPECT_TRUE(messaging::RequestDelete("KELO", computer, path, messaging::kPlainPath, "A-9"));
  EXPECT_EQ(EntryBody("C:\\oska\\3"),
            With({"ToName 10.0.0.7"}, With(kFrom, {"fteAction Delete", "ToPath C:\\in\\x.txt", "JobId A-9", "", ""})));

  // What could not be one plain word of a request is refused before anything is written.
  for (auto [id, ifExists] : {std::pair{"A 1", ""}, {"..", ""}, {"a\\b", ""}, {"A-1\r\nToPath C:\\x", ""},
                              {"A-1", "Overwrite"}, {"A-1", "Skip\r\nToPath C:\\x"}}) {
    // Refused here are ids with a space, "..", a backslash or a line end, as well as the IfExists
    // values Overwrite and one carrying a line end.
    EXPECT_EQ(messaging::RequestUpload("KELO", target, "C:\\a\\x.txt", to, messaging::kPlainPath, id, ifExists).code(),
              host::Result::Code::Refused) << id << " " << ifExists;
  }
  // Number 4 is still free, so none of the refused calls wrote an entry.
  EXPECT_FALSE(P().Has("C:\\oska\\4"));
}

}  // namespace
}  // namespace qor::test
