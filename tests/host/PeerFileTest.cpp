// Opening what another computer placed: only regular files, never through a link, never
// waiting on a FIFO, never more than the limit.
#include "host/PeerFile.h"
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
  EXPECT_EQ(host::LogPrefix("a\r\nb" + std::string(300, 'x'), 5), "a  bx... (304 bytes)");
}
