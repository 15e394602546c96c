// Opening what another computer placed: only regular files, never through a link, never
// waiting on a FIFO, never more than the limit.
#include "host/PeerFile.h"
#include "host/PeerFolder.h"
#include "host/Prefix.h"
#include "support/TempPrefix.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace qor;
using Status = host::PeerFile::Status;

TEST(PeerFile, OnlyARegularFileReachedWithoutLinksOpens) {
  test::TempPrefix p;
  const std::string outside = p.MakeHostDir("outside");
  std::ofstream(outside + "/secret") << "secret";
  p.Write("C:\\share\\in\\ok", "text");
  const std::string in = p.Host("C:\\share\\in");
  ASSERT_EQ(::mkfifo((in + "/fifo").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", in + "/zero");
  fs::create_symlink(outside + "/secret", in + "/secret");
  fs::create_directory(in + "/folder");
  fs::create_directory_symlink(outside, p.Host("C:\\share") + "/away");
  struct Case { const char* path; Status status; };
  const Case cases[] = {
      {"C:\\share\\in\\ok", Status::Ok},
      {"C:\\share\\in\\fifo", Status::NotRegular},
      {"C:\\share\\in\\zero", Status::Link},
      {"C:\\share\\in\\secret", Status::Link},
      {"C:\\share\\in\\folder", Status::NotRegular},
      {"C:\\share\\away\\secret", Status::Link},  // a folder link on the way
      {"C:\\share\\in\\gone", Status::Missing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::PeerFile::Open(c.path, "C:\\share").status(), c.status) << c.path;
  }
  // Without a root only the last component is guarded.
  EXPECT_EQ(host::PeerFile::Open("C:\\share\\away\\secret").status(), Status::Ok);
  EXPECT_FALSE(host::NoLinkBelow("C:\\share", "C:\\share\\away\\new.txt"));
  EXPECT_TRUE(host::NoLinkBelow("C:\\share", "C:\\share\\in\\new\\x.txt"));

  auto file = host::PeerFile::Open("C:\\share\\in\\ok", "C:\\share");
  EXPECT_EQ(file.ReadAll(4).value(), "text");
  auto big = host::PeerFile::Open("C:\\share\\in\\ok", "C:\\share");
  EXPECT_FALSE(big.ReadAll(3));
  EXPECT_EQ(big.status(), Status::TooLarge);

  // Set aside: the item itself moves under a hidden name; what it points to stays.
  EXPECT_TRUE(host::SetAside("C:\\share\\in\\secret"));
  EXPECT_FALSE(fs::is_symlink(in + "/secret"));
  EXPECT_TRUE(fs::is_symlink(in + "/.set-aside.secret"));
  EXPECT_TRUE(fs::exists(outside + "/secret"));
  EXPECT_EQ(host::LogPrefix("a\r\nb" + std::string(300, 'x'), 5), "a\\r\\nbx... (304 bytes)");
}

// What a peer wrote, as a terminal or a log shows it: controls escaped, text (paths, UTF-8) kept.
TEST(PeerFile, PrintableEscapesControlsAndKeepsText) {
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\in\\a b.txt", "C:\\in\\a b.txt"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},
      {std::string("\x1b[2J\a\t") + '\0' + "\x7f", "\\x1b[2J\\x07\\t\\x00\\x7f"},
      {"\xc2\x9b" "1m \xc2\xa0", "\\u009b1m \xc2\xa0"},
      {"\xff\xc3", "\\xff\\xc3"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(host::Printable(text), shown);
}

// A folder held for a round of reading: opened only without a link on the way, listing the
// entries a reader takes, and putting new ones in whole, never over one that is there.
TEST(PeerFolder, OpensWithoutLinksListsItemsAndPutsNewOnesWhole) {
  test::TempPrefix p;
  const std::string outside = p.MakeHostDir("outside");
  p.Write("C:\\share\\in\\b", "text");
  p.Write("C:\\share\\in\\a", "text");
  p.Write("C:\\share\\in\\.tmp.c", "half");
  p.Write("C:\\share\\stage\\x", "");
  const std::string in = p.Host("C:\\share\\in");
  fs::create_directory(in + "/folder");
  fs::create_symlink(outside, in + "/folder-link");
  std::ofstream(outside + "/secret") << "secret";
  fs::create_symlink(outside + "/secret", in + "/secret");
  fs::create_directory_symlink(outside, p.Host("C:\\share") + "/away");

  EXPECT_EQ(host::PeerFolder::Open("C:\\share\\away", "C:\\share").status(), Status::Link);
  EXPECT_EQ(host::PeerFolder::Open("C:\\share\\in\\folder-link", "C:\\share").status(), Status::Link);
  EXPECT_EQ(host::PeerFolder::Open("C:\\share\\none", "C:\\share").status(), Status::Missing);
  EXPECT_FALSE(host::PeerFolder::Open("C:\\share\\in\\a", "C:\\share").ok());
  EXPECT_EQ(host::PeerFolder::Open("C:\\elsewhere", "C:\\share").status(), Status::NotRegular);

  const auto folder = host::PeerFolder::Open("C:\\share\\in", "C:\\share");
  ASSERT_TRUE(folder.ok());
  // Folders and items on their way in are passed over; a link to a file is listed, and
  // refused when opened.
  EXPECT_EQ(folder.Items(), (std::vector<std::string>{"a", "b", "secret"}));
  EXPECT_EQ(folder.Items(), folder.Items());
  EXPECT_EQ(folder.OpenItem("secret").status(), Status::Link);
  EXPECT_EQ(folder.OpenItem("a").ReadAll(100).value(), "text");

  const auto stage = host::PeerFolder::Open("C:\\share\\stage", "C:\\share");
  EXPECT_TRUE(folder.Put("new", "whole", &stage));
  EXPECT_TRUE(folder.Put("new2", "whole"));
  EXPECT_FALSE(folder.Put("a", "over", &stage));
  EXPECT_EQ(p.Read("C:\\share\\in\\new"), "whole");
  EXPECT_EQ(p.Read("C:\\share\\in\\a"), "text");
  EXPECT_EQ(std::distance(fs::directory_iterator(p.Host("C:\\share\\stage")), fs::directory_iterator{}), 1);
  EXPECT_EQ(folder.Items().size(), 5u);

  // Removing an item removes a link there, never what it points to.
  EXPECT_TRUE(folder.Remove("secret"));
  EXPECT_TRUE(folder.Remove("secret"));  // gone already
  EXPECT_TRUE(fs::exists(outside + "/secret"));
}
