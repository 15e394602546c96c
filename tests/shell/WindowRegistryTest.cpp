/*
 * Drives a WindowRegistry built on a FakeMessenger inside a temporary prefix, with modules reset
 * before each test. The tests cover how panels are keyed and labelled by kind and number, which
 * arrangements are enabled as windows appear, and how panel clicks toggle a window's state. They
 * also check the cap of 255 windows of a kind and 255 panels, and how a close request closes every
 * window kind by kind while a lone close box only minimizes.
 */
#include "databank/Databank.h"
#include "shell/WindowRegistry.h"
#include "support/FakeMessenger.h"
#include "support/Modules.h"
#include "support/TempPrefix.h"

#include <gtest/gtest.h>

using namespace qor;
using shell::Arrangement;
using windows::WindowState;

namespace {

// Members are built in declaration order, so the prefix and the messenger exist before the
// registry that takes the messenger; SetUp runs after all three are built.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override { test::ResetModules(); }
  test::TempPrefix p{"registry"};
  test::FakeMessenger m;
  shell::WindowRegistry reg{m};
};

}  // namespace

TEST_F(Registry, StartUpSequenceNumbersWindowsAndPanels) {
  reg.NewStatus();
  // Only the status window exists yet, so it alone is minimized and only its panel is raised.
  reg.MinimizeAll();
  reg.NewLocal();
  reg.NewRemote();
  reg.NewOrganizer();
  const auto& panels = reg.Panels();
  // Panels are kept in creation order, one per window, so index i lines up with the i-th New call.
  ASSERT_EQ(panels.size(), 4u);
  const char* keys[] = {"1 status window", "1 local browser", "1 remote browser", "1 organizer"};
  const char* texts[] = {"Status window", "Local browser", "Remote browser", "Organizer"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(panels[i].key, keys[i]);
    EXPECT_EQ(panels[i].text, texts[i]);
    EXPECT_EQ(panels[i].raised, i == 0);  // only the minimized status window's
  }
  EXPECT_EQ(reg.Status(1).Tag(), "1");
  EXPECT_EQ(reg.Local(1).Tag(), "1");
  EXPECT_EQ(reg.Organizer(1).Tag(), "1");
  EXPECT_EQ(reg.Local(1).DirPath(), "C:\\");  // lbInnit listed the current drive
}

TEST_F(Registry, ArrangementsBecomeAvailableAndStaySo) {
  auto enabled = [&] {
    std::vector<bool> r;
    for (auto a : {Arrangement::LocalAndRemote, Arrangement::LocalAndOrganizer, Arrangement::LocalRemoteOrganizer,
                   Arrangement::TwoRemote, Arrangement::TwoRemoteAndLocal})
      r.push_back(reg.ArrangeEnabled(a));
    return r;
  };
  // With no windows made, only LocalAndRemote is enabled.
  EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false, false}));
  reg.NewOrganizer();
  reg.NewRemote();
  // One organizer and one remote enable the organizer arrangements; the two-remote ones still need
  // a second remote.
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false, false}));
  reg.NewRemote();
  EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, true, true}));
}

TEST_F(Registry, PanelClickTogglesItsWindow) {
  reg.NewRemote();
  reg.NewRemote();
  // Panels()[1] is the second remote's panel because panels follow creation order; remote 1 must
  // stay untouched.
  reg.PanelClick("2 remote browser");
  EXPECT_EQ(reg.Remote(2).State(), WindowState::Minimized);
  EXPECT_TRUE(reg.Panels()[1].raised);
  EXPECT_EQ(reg.Remote(1).State(), WindowState::Normal);
  reg.PanelClick("2 remote browser");
  EXPECT_EQ(reg.Remote(2).State(), WindowState::Normal);
  EXPECT_FALSE(reg.Panels()[1].raised);
  // Neither a number with no window nor a key without a number may fail or change anything.
  reg.PanelClick("7 remote browser");  // no such window
  reg.PanelClick("remote browser");
}

TEST_F(Registry, AKindHoldsAtMost255WindowsAndTheBarAtMost255Panels) {
  // The streamed i names the failing attempt.
  for (int i = 0; i < 255; ++i) ASSERT_NE(reg.NewRemote(), nullptr) << i;
  EXPECT_EQ(reg.NewRemote(), nullptr);
  EXPECT_EQ(reg.RemoteBrowserCount(), 255);
  EXPECT_EQ(reg.Remote(255).Tag(), "255");
  // A local browser is refused even though its kind is empty, because the bar is already full.
  EXPECT_EQ(reg.NewLocalBrowser(), nullptr);  // panels are full too
  EXPECT_EQ(reg.Panels().size(), 255u);
}

TEST_F(Registry, ClosingAWindowMinimizesItUntilTheCloseRequestClosesEveryWindowKindByKind) {
  std::vector<std::string> closed;
  std::vector<std::string> panelChanges;
  reg.panelChanged.Connect([&](const shell::Panel& p) { panelChanges.push_back(p.key + (p.raised ? " up" : " in")); });
  // Each new window gets a listener that logs "kind text, tag" once the window reports itself
  // closed.
  reg.windowAdded.Connect([&](windows::ChildWindow& w) {
    w.stateChanged.Connect([&closed, &w] {
      if (w.Closed()) closed.push_back(std::string(shell::PanelText(w.Kind())) + " " + w.Tag());
    });
  });
  reg.NewOrganizer();
  reg.NewStatus();
  reg.NewRemote();
  reg.NewLocal();
  reg.NewLocal();
  // The panel callbacks name windows by kind and number, so the ones made first still find theirs.
  EXPECT_FALSE(reg.Organizer(1).RequestClose());
  EXPECT_EQ(reg.Organizer(1).State(), WindowState::Minimized);
  EXPECT_FALSE(reg.Organizer(1).Closed());
  EXPECT_EQ(panelChanges, (std::vector<std::string>{"1 organizer up"}));

  bool sawFlag = false;
  reg.closeRequested.Connect([&] { sawFlag = reg.Closing() && closed.empty(); });
  int unloads = 0;
  reg.windowsClosed.Connect([&] { ++unloads; });
  // Requested twice; windowsClosed must still fire only once.
  reg.RequestClose();
  reg.RequestClose();
  EXPECT_TRUE(sawFlag);
  EXPECT_EQ(unloads, 1);
  // Close order goes by kind (local, remote, status, organizer), not by the order the windows were
  // made.
  EXPECT_EQ(closed, (std::vector<std::string>{"Local browser 1", "Local browser 2", "Remote browser 1",
                                              "Status window 1", "Organizer 1"}));
  EXPECT_TRUE(reg.Local(1).RequestClose());  // a close box now really closes
  // Once closing has run, no new window can be made.
  EXPECT_EQ(reg.NewLocal(), nullptr);
}

TEST_F(Registry, PanelClickHidesAndRestoresAndTheUserMinimizingRaisesThePanel) {
  reg.NewStatus();
  reg.NewLocal();
  // The key matches here in upper case, so panel keys are compared without regard to case.
  reg.PanelClick("1 LOCAL BROWSER");
  EXPECT_EQ(reg.Local(1).State(), WindowState::Minimized);
  EXPECT_TRUE(reg.Local(1).Hidden());
  reg.PanelClick("1 local browser");
  EXPECT_EQ(reg.Local(1).State(), WindowState::Normal);
  EXPECT_FALSE(reg.Local(1).Hidden());
  EXPECT_FALSE(reg.FindPanel(shell::WindowKind::LocalBrowser, 1)->raised);
  reg.Status(1).SetState(WindowState::Minimized);  // the user's minimize box
  EXPECT_TRUE(reg.FindPanel(shell::WindowKind::StatusWindow, 1)->raised);
  EXPECT_FALSE(reg.Status(1).Hidden());
  reg.Status(1).SetState(WindowState::Normal);  // restored in the frame: only a click insets it
  EXPECT_TRUE(reg.FindPanel(shell::WindowKind::StatusWindow, 1)->raised);
}
