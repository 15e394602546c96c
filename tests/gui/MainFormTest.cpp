// The desktop program's main window on the offscreen platform: start-up, the task bar, the
// menus, closing child windows and quitting.
#include "databank/Databank.h"
#include "gui/AboutBox.h"
#include "gui/LayoutUnits.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "status/Status.h"
#include "support/GuiFixture.h"
#include "support/Processes.h"

#include <QMdiArea>
#include <QMenu>

#include <gtest/gtest.h>

using namespace qor;
using shell::Arrangement;
using shell::WindowKind;
using windows::WindowState;

namespace {

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override { desk = std::make_unique<test::Desktop>(p); }
  gui::MainForm& Form() { return *desk->form; }
  test::TempPrefix p{"gui"};
  std::unique_ptr<test::Desktop> desk;
};

}  // namespace

TEST_F(MainFormTest, StartUpOpensOneWindowOfEachKindWithPanelsOneToFour) {
  EXPECT_EQ(Form().windowTitle(), "Loading...");
  Form().Load();
  EXPECT_EQ(Form().windowTitle(), "Kelodesk for QOR v208");
  auto& r = Form().Registry();
  EXPECT_EQ(r.LocalBrowserCount(), 1);
  EXPECT_EQ(r.RemoteBrowserCount(), 1);
  EXPECT_EQ(r.StatusWindowCount(), 1);
  EXPECT_EQ(r.OrganizerCount(), 1);
  ASSERT_EQ(Form().Tasks()->Count(), 4);
  const char* keys[] = {"1 status window", "1 local browser", "1 remote browser", "1 organizer"};
  const char* texts[] = {"Status window", "Local browser", "Remote browser", "Organizer"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Form().Tasks()->Panel(i)->Key(), keys[i]);
    EXPECT_EQ(Form().Tasks()->Panel(i)->text(), texts[i]);
  }
  // The status window was minimized before the others came; its panel is raised.
  EXPECT_TRUE(Form().Tasks()->Panel(0)->Raised());
  EXPECT_TRUE(Form().Frame(WindowKind::StatusWindow, 1)->isMinimized());
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(Form().Tasks()->Panel(i)->Raised()) << i;
  for (auto k : {WindowKind::LocalBrowser, WindowKind::RemoteBrowser, WindowKind::Organizer})
    EXPECT_TRUE(Form().Frame(k, 1)->isVisible() && !Form().Frame(k, 1)->isMinimized());
  EXPECT_TRUE(status::IsAppRunning("KELO"));
}

TEST_F(MainFormTest, ArrangeItemsAreEnabledAsWindowsAppear) {
  Form().Load();
  EXPECT_TRUE(Form().ArrangeAction(Arrangement::LocalAndRemote)->isEnabled());
  EXPECT_TRUE(Form().ArrangeAction(Arrangement::LocalAndOrganizer)->isEnabled());
  EXPECT_TRUE(Form().ArrangeAction(Arrangement::LocalRemoteOrganizer)->isEnabled());
  EXPECT_FALSE(Form().ArrangeAction(Arrangement::TwoRemote)->isEnabled());
  EXPECT_FALSE(Form().ArrangeAction(Arrangement::TwoRemoteAndLocal)->isEnabled());
  Form().NewWindow(WindowKind::RemoteBrowser);
  EXPECT_TRUE(Form().ArrangeAction(Arrangement::TwoRemote)->isEnabled());
  EXPECT_TRUE(Form().ArrangeAction(Arrangement::TwoRemoteAndLocal)->isEnabled());
  EXPECT_EQ(Form().Tasks()->Panel(4)->Key(), "2 remote browser");
  EXPECT_TRUE(Form().NewMenu()->isEnabled());
}

TEST_F(MainFormTest, ArrangeRestoresTheChosenWindowsAndPutsThemWhereThePlannerSays) {
  Form().Load();
  Form().NewWindow(WindowKind::RemoteBrowser);
  Form().Registry().Remote(2).SetState(WindowState::Minimized);
  std::vector<shell::Placement> planned;
  Form().Controller().placed.Connect([&](const std::vector<shell::Placement>& p) { planned = p; });
  Form().ArrangeAction(Arrangement::TwoRemote)->trigger();
  ASSERT_EQ(planned.size(), 2u);
  for (const auto& p : planned) {
    gui::ChildFrame* f = Form().Frame(p.kind, p.number);
    EXPECT_TRUE(f->isVisible() && !f->isMinimized()) << p.number;
    EXPECT_EQ(f->geometry(), QRect(gui::ToPixels(f, p.left), gui::ToPixelsY(f, p.top), gui::ToPixels(f, p.width),
                                   gui::ToPixelsY(f, p.height)))
        << p.number;
  }
  EXPECT_EQ(planned[1].number, 2);
  EXPECT_GT(Form().Frame(WindowKind::RemoteBrowser, 2)->x(), Form().Frame(WindowKind::RemoteBrowser, 1)->x());
}

TEST_F(MainFormTest, APanelClickMinimizesAndHidesItsWindowAndASecondRestoresIt) {
  Form().Load();
  gui::ChildFrame* local = Form().Frame(WindowKind::LocalBrowser, 1);
  gui::TaskPanel* panel = Form().Tasks()->Find("1 local browser");
  ASSERT_TRUE(local && panel);
  QTest::mouseClick(panel, Qt::LeftButton);
  EXPECT_TRUE(panel->Raised());
  EXPECT_FALSE(local->isVisible());
  EXPECT_EQ(local->Model().State(), WindowState::Minimized);
  QTest::mouseClick(panel, Qt::LeftButton);
  EXPECT_FALSE(panel->Raised());
  EXPECT_TRUE(local->isVisible());
  EXPECT_FALSE(local->isMinimized());
  EXPECT_EQ(local->Model().State(), WindowState::Normal);
}

TEST_F(MainFormTest, ClosingAChildWindowMinimizesItUntilTheProgramCloses) {
  Form().Load();
  for (auto k : {WindowKind::LocalBrowser, WindowKind::RemoteBrowser, WindowKind::Organizer}) {
    gui::ChildFrame* f = Form().Frame(k, 1);
    EXPECT_FALSE(f->close());
    EXPECT_TRUE(f->isMinimized());
    EXPECT_EQ(f->Model().State(), WindowState::Minimized);
  }
  for (int i = 1; i < 4; ++i) EXPECT_TRUE(Form().Tasks()->Panel(i)->Raised()) << i;
  EXPECT_EQ(Form().Area()->subWindowList().size(), 4);
}

TEST_F(MainFormTest, QuitClosesEveryWindowUnregistersAndEndsTheProcess) {
  Form().Load();
  ASSERT_TRUE(status::IsAppRunning("KELO"));
  Form().QuitAction()->trigger();
  EXPECT_TRUE(Form().Unloaded());
  EXPECT_EQ(desk->ended, 1);
  EXPECT_TRUE(Form().Registry().Closing());
  EXPECT_TRUE(Form().Area()->subWindowList().isEmpty());
  EXPECT_FALSE(status::IsAppRunning("KELO"));
}

TEST_F(MainFormTest, TheFirstStartWritesTheDataBankListAndTheSecondRewritesNothing) {
  Form().Load();
  const std::string dir = host::ProgramDir();
  const std::string list = dir + "\\DataBanks.loc";
  EXPECT_EQ(db::Query(db::kFileLoc, "KELO databanks"), list);
  EXPECT_EQ(db::Query(list, "Collection1"), dir + "\\Collection1");
  EXPECT_FALSE(db::Query(dir + "\\Collection1", "INTERNAL FLAG").empty());
  Form().close();
  const auto listBefore = host::ReadWhole(list);
  const auto fileLocBefore = host::ReadWhole(db::kFileLoc);

  desk = std::make_unique<test::Desktop>(p);
  Form().Load();
  EXPECT_EQ(host::ReadWhole(list), listBefore);
  EXPECT_EQ(host::ReadWhole(db::kFileLoc), fileLocBefore);
}

TEST(AboutBox, TextJoinsTitleCreditCopyrightAndComments) {
  EXPECT_EQ(gui::AboutText("2026 Us", "Hi").toStdString(),
            "Kelodesk for QOR v208 (KELO) by The Kelodesk team\r\n\r\nCopyright by 2026 Us\r\n\r\nNote: Hi");
  EXPECT_EQ(gui::AboutText("", "").toStdString(),
            "Kelodesk for QOR v208 (KELO) by The Kelodesk team\r\n\r\nCopyright by \r\n\r\nNote: ");
}

// `kelodesk` itself: the desktop program registers, a second one on the same computer refuses,
// and SIGTERM closes it as its close box does; without a display it says so and ends.
TEST(KelodeskProgram, RegistersAndUnregistersWhenTerminated) {
  ASSERT_FALSE(test::BinDir().empty());
  test::TempPrefix p("gui-process");
  const std::string out = p.MakeHostDir("out") + "/kelodesk";
  ASSERT_EQ(test::RunOn(p, {"qor", "init", "--id", "A"}, out), 0) << test::ReadHostFile(out);
  test::Daemons d;
  const pid_t pid = d.Start(p, {"kelodesk"}, out);
  const std::string status = p.Host("C:\\QOR\\Temp\\STATUS");
  ASSERT_TRUE(test::WaitUntil([&] { return test::ReadHostFile(status).find("KELO running=Yes") != std::string::npos; }))
      << test::ReadHostFile(out);
  // A second one on the same computer, with or without windows, refuses and leaves the first.
  const std::string second = p.MakeHostDir("out") + "/second";
  for (std::vector<std::string> args : {std::vector<std::string>{"kelodesk"}, {"kelodesk", "--serve"}}) {
    EXPECT_EQ(test::RunOn(p, args, second), 1) << args.size();
    EXPECT_NE(test::ReadHostFile(second).find("already running on this computer"), std::string::npos)
        << test::ReadHostFile(second);
  }
  EXPECT_NE(test::ReadHostFile(status).find("KELO running=Yes"), std::string::npos);
  EXPECT_EQ(d.Stop(pid), 0) << test::ReadHostFile(out);
  EXPECT_NE(test::ReadHostFile(status).find("KELO running=No"), std::string::npos);

  const std::string qpa = qgetenv("QT_QPA_PLATFORM").toStdString(), display = qgetenv("DISPLAY").toStdString();
  qunsetenv("QT_QPA_PLATFORM");
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  const int rc = test::RunOn(p, {"kelodesk"}, out);
  if (!qpa.empty()) qputenv("QT_QPA_PLATFORM", qpa.c_str());
  if (!display.empty()) qputenv("DISPLAY", display.c_str());
  EXPECT_EQ(rc, 1);
  EXPECT_NE(test::ReadHostFile(out).find("no display"), std::string::npos);
}
