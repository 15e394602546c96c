/*
 * Tests the main window controller and its layout helpers. Load shows the window, registers KELO
 * and sets the caption, then opens one window of each kind, minimizes the status window and places
 * the other three. A close request sets the flag and caption, lets events run, closes the windows
 * and then unloads. Further tests cover the 255-window limit, the arrangement formulas, conversion
 * between layout units and pixels, and the About box.
 */
#include "shell/MainWindowController.h"
#include "status/Status.h"
#include "support/FakeMessenger.h"
#include "support/KeloComputer.h"

#include <gtest/gtest.h>

using namespace qor;
using shell::Arrangement;
using shell::Placement;
using shell::WindowKind;
using windows::WindowState;

namespace {

// The frame size is in layout units; LayoutUnits below shows that 1440 units make 96 pixels at 96
// dpi.
constexpr double W = 14400, H = 10000;

class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override { test::BecomeKelo(p); }
  test::TempPrefix p{"mainwindow"};
  test::FakeMessenger m;
};

class Arranging : public ::testing::Test {
 protected:
  void SetUp() override { test::BecomeKelo(p); }
  test::TempPrefix p{"arrange"};
  test::FakeMessenger m;
  shell::WindowRegistry reg{m};
};

}  // namespace

TEST_F(MainWindow, LoadOpensOneWindowOfEachKindArrangedAndCloseUnloadsInOrder) {
  shell::MainWindowController main(m);
  // Every arrangement reads the frame size through this callback.
  main.frameSize = [] { return std::pair<double, double>{W, H}; };
  std::vector<std::string> events;
  main.captionChanged.Connect([&] { events.push_back(main.Caption()); });
  main.showRequested.Connect([&] {
    events.push_back(std::string("shown, registered: ") + (status::IsAppRunning("KELO") ? "yes" : "no"));
  });
  std::vector<Placement> placed;
  main.placed.Connect([&](const std::vector<Placement>& ps) { placed = ps; });
  EXPECT_EQ(main.Caption(), "Loading...");
  main.Load();
  // The window is shown before KELO is registered, and the caption is set only after that.
  EXPECT_EQ(events, (std::vector<std::string>{"shown, registered: no", "Kelodesk for QOR v208"}));
  EXPECT_TRUE(status::IsAppRunning("KELO"));

  auto& reg = main.Windows();
  for (WindowKind k : {WindowKind::LocalBrowser, WindowKind::RemoteBrowser, WindowKind::StatusWindow, WindowKind::Organizer})
    EXPECT_EQ(reg.Count(k), 1);
  const char* keys[] = {"1 status window", "1 local browser", "1 remote browser", "1 organizer"};
  // Panels list the status window first, although the opening labels below list it third.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(reg.Panels()[i].key, keys[i]);
  EXPECT_EQ(reg.Status(1).State(), WindowState::Minimized);
  // By the numbers these read as top, left, width, height: half is 14400/2 - 100 = 7100, the local
  // and remote browsers are stacked at heights of 4475 each, and the organizer fills the right at
  // a height of 9000.
  EXPECT_EQ(placed, (std::vector<Placement>{{WindowKind::LocalBrowser, 1, 0, 0, 7100, 4475},
                                            {WindowKind::RemoteBrowser, 1, 4475, 0, 7100, 4475},
                                            {WindowKind::Organizer, 1, 0, 7100, 7100, 9000}}));
  EXPECT_EQ(reg.Organizer(1).DataBankName(), "Collection1");
  for (auto a : {Arrangement::LocalAndRemote, Arrangement::LocalAndOrganizer, Arrangement::LocalRemoteOrganizer})
    EXPECT_TRUE(main.ArrangeEnabled(a));
  // With only one remote browser open, the two-remote arrangement is disabled.
  EXPECT_FALSE(main.ArrangeEnabled(Arrangement::TwoRemote));
  std::vector<std::string> labels;
  for (const auto& w : main.OpenWindows()) labels.push_back(w.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Local browser 1", "Remote browser 1", "Status 1", "Organizer 1"}));

  // The close request: flag and caption first, a chance to paint, the windows, then the unload.
  events.clear();
  // This fires after the closing flag and caption are set but before any window is closed.
  main.letEventsRun.Connect([&] {
    events.push_back(std::string("events, closing: ") + (main.Closing() ? "yes" : "no") +
                     ", local closed: " + (reg.Local(1).Closed() ? "yes" : "no"));
  });
  main.ended.Connect([&] {
    events.push_back(std::string("ended, organizer closed: ") + (reg.Organizer(1).Closed() ? "yes" : "no"));
  });
  // EXIT from this computer's address, read by ReceiverTick, starts the close; the later
  // RequestClose adds no second sequence, since the events hold only one.
  m.Push("10.0.0.1", "EXIT");  // this computer's console: the same close request
  main.ReceiverTick();
  main.RequestClose();
  EXPECT_EQ(events, (std::vector<std::string>{"Closing...", "events, closing: yes, local closed: no",
                                              "ended, organizer closed: yes"}));
  EXPECT_TRUE(main.Ended());
  EXPECT_FALSE(status::IsAppRunning("KELO"));
  // Once ended, the controller opens no more windows.
  EXPECT_EQ(main.New(WindowKind::LocalBrowser), nullptr);
}

TEST_F(MainWindow, AFullRegistryRefusesNewWithAMessage) {
  shell::MainWindowController main(m);
  std::vector<std::string> messages;
  main.statusMessage.Connect([&](const std::string& t) { messages.push_back(t); });
  // 255 remote browsers fill the registry.
  for (int i = 0; i < 255; ++i) ASSERT_NE(main.New(WindowKind::RemoteBrowser), nullptr);
  EXPECT_FALSE(main.NewEnabled(WindowKind::RemoteBrowser));
  EXPECT_EQ(main.New(WindowKind::RemoteBrowser), nullptr);
  EXPECT_EQ(main.New(WindowKind::Organizer), nullptr);
  // The first refusal names the kind of window; the second applies to any window once the registry
  // holds 255.
  EXPECT_EQ(messages, (std::vector<std::string>{"No new remote browser: 255 are open, the most there can be.",
                                                "No new window: 255 windows are open, the most there can be."}));
}

TEST_F(Arranging, WindowsAreChosenByStateAndPlacedByTheFormulas) {
  for (int i = 0; i < 3; ++i) reg.NewRemote();
  reg.NewLocal();
  reg.NewLocal();
  // 14400 / 2 - 100 = 7100, the width shared by two side-by-side windows.
  const double half = W / 2 - 100;
  // Remote 1 normal, 2 minimized: 1 left, 2 right, both normal.
  reg.Remote(2).SetState(WindowState::Minimized);
  reg.Remote(3).SetState(WindowState::Minimized);
  EXPECT_EQ(shell::Arrange(reg, Arrangement::TwoRemote, W, H),
            (std::vector<Placement>{{WindowKind::RemoteBrowser, 1, 0, 0, half, 9000},
                                    {WindowKind::RemoteBrowser, 2, 0, half, half, 9000}}));
  // A minimized window that is chosen is restored to Normal.
  EXPECT_EQ(reg.Remote(2).State(), WindowState::Normal);
  // Only number 3 normal: R1 is 3, R2 wraps to 1.
  reg.Remote(1).SetState(WindowState::Minimized);
  reg.Remote(2).SetState(WindowState::Maximized);
  reg.Remote(3).SetState(WindowState::Normal);
  reg.Local(1).SetState(WindowState::Maximized);  // not chosen while local 2 is normal
  const auto p = shell::Arrange(reg, Arrangement::TwoRemoteAndLocal, W, H);
  // The remotes share the top at a height of 4500; the local browser lies below at top 4500, with
  // a height of 4450 and a width of 2 * 7100 = 14200.
  EXPECT_EQ(p, (std::vector<Placement>{{WindowKind::RemoteBrowser, 3, 0, 0, half, 4500},
                                       {WindowKind::RemoteBrowser, 1, 0, half, half, 4500},
                                       {WindowKind::LocalBrowser, 2, 4500, 0, 2 * half, 4450}}));
  // Every local browser minimized: local browser 1; no organizer: only the local one is placed.
  reg.Local(1).SetState(WindowState::Minimized);
  reg.Local(2).SetState(WindowState::Minimized);
  EXPECT_EQ(shell::Arrange(reg, Arrangement::LocalAndOrganizer, W, H),
            (std::vector<Placement>{{WindowKind::LocalBrowser, 1, 0, 0, half, 9000}}));
  EXPECT_EQ(reg.Local(1).State(), WindowState::Normal);
  reg.Local(1).SetState(WindowState::Minimized);
  // Local browser 1 is minimized again, is chosen again as the fallback and is restored again.
  EXPECT_EQ(shell::Arrange(reg, Arrangement::LocalAndRemote, W, H),
            (std::vector<Placement>{{WindowKind::LocalBrowser, 1, 0, 0, half, 9000},
                                    {WindowKind::RemoteBrowser, 1, 0, half, half, 9000}}));
}

TEST(LayoutUnits, FollowTheLogicalDpi) {
  // Pixels are units × dpi / 1440, so 8415 × 96 / 1440 = 561.
  EXPECT_EQ(shell::ToPixels(1440, 96), 96);
  EXPECT_EQ(shell::ToPixels(1440, 192), 192);
  EXPECT_EQ(shell::ToPixels(8415, 96), 561);
  EXPECT_DOUBLE_EQ(shell::ToUnits(96, 96), 1440);
}

TEST(About, TitleLinesAndVersionFields) {
  const auto box = shell::About("2026 The Kelodesk team", "");
  EXPECT_EQ(box.title, "About");
  EXPECT_EQ(box.text, "Kelodesk for QOR v208 (KELO) by The Kelodesk team\r\n\r\nCopyright by 2026 The Kelodesk team\r\n\r\nNote: ");
}
