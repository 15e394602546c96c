// The desktop program's main window on the offscreen platform: start-up, the task bar, the
// menus, closing child windows and quitting.
#include "databank/Databank.h"
#include "gui/AboutBox.h"
#include "gui/LayoutUnits.h"
#include "gui/ThemeIcons.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "status/Status.h"
#include "support/GuiFixture.h"
#include "support/FakeJobSource.h"
#include "support/Processes.h"

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace qor;
using shell::Arrangement;
using shell::WindowKind;
using windows::WindowState;

namespace {

// Each test gets its own temporary prefix named "gui" and a fresh Desktop over it. The form is not
// loaded here, so every test that needs windows calls Load itself. Members are destroyed in
// reverse order, so the desktop and its form go away before the prefix they use.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override { desk = std::make_unique<test::Desktop>(p); }
  gui::MainForm& Form() { return *desk->form; }
  test::TempPrefix p{"gui"};
  std::unique_ptr<test::Desktop> desk;
};

}  // namespace

// Load turns the "Loading..." title into the program's title and opens exactly one window of each
// of the four kinds. The task bar then holds four panels, with the status window first.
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
  // These are parallel arrays in task-bar order: the index i names both the panel's key, which is
  // a number and a kind, and its caption.
  const char* keys[] = {"1 status window", "1 local browser", "1 remote browser", "1 organizer"};
  const char* texts[] = {"Status window", "Local browser", "Remote browser", "Organizer"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Form().Tasks()->Panel(i)->Key(), keys[i]);
    EXPECT_EQ(Form().Tasks()->Panel(i)->text(), texts[i]);
  }
  // The status window was minimized before the others came; its panel is raised.
  EXPECT_TRUE(Form().Tasks()->Panel(0)->Raised());
  // A raised panel goes together with a minimized frame. Only panel 0, the status window, is
  // raised at start; the other three frames are shown normally.
  EXPECT_TRUE(Form().Frame(WindowKind::StatusWindow, 1)->isMinimized());
  for (int i = 1; i < 4; ++i) EXPECT_FALSE(Form().Tasks()->Panel(i)->Raised()) << i;
  for (auto k : {WindowKind::LocalBrowser, WindowKind::RemoteBrowser, WindowKind::Organizer})
    EXPECT_TRUE(Form().Frame(k, 1)->isVisible() && !Form().Frame(k, 1)->isMinimized());
  // Load registers the running program under "KELO"; the quit test checks that this registration
  // goes away again.
  EXPECT_TRUE(status::IsAppRunning("KELO"));
}

// An arrangement's menu item is enabled only once the windows it places exist. The two-remote
// items stay off until a second remote browser is opened. That window's panel is the fifth, and
// its key is numbered within its kind: "2 remote browser".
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
  // Here p is the placement list the controller's placed signal carries, not the fixture's prefix.
  // The list keeps the last plan emitted.
  Form().Controller().placed.Connect([&](const std::vector<shell::Placement>& p) { planned = p; });
  Form().ArrangeAction(Arrangement::TwoRemote)->trigger();
  ASSERT_EQ(planned.size(), 2u);
  // Each placement is in layout units. It is turned into pixels per frame, with ToPixels for x and
  // width and ToPixelsY for y and height, before it is compared with the frame's geometry. The
  // minimized second remote browser must also have been restored.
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

// The first click on a panel minimizes and hides its window and raises the panel. The second click
// reverses both, and the window model's state follows the frame each time.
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

// close() returns false, so the frame is only minimized and stays in the MDI area. After the loop
// all four sub-windows still exist, and panels 1 to 3 are raised like the status window's.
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

// Quit unloads the form and puts the registry into its closing state. The fake desktop records a
// single end of the process, no sub-window is left, and the KELO registration is gone.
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

// The first load writes DataBanks.loc in the program folder and enters it in the FileLoc databank
// under "KELO databanks". It also creates Collection1 with its "INTERNAL FLAG" entry.
TEST_F(MainFormTest, TheFirstStartWritesTheDataBankListAndTheSecondRewritesNothing) {
  Form().Load();
  const std::string dir = host::ProgramDir();
  const std::string list = dir + "\\DataBanks.loc";
  EXPECT_EQ(databank::Query(databank::kFileLoc, "KELO databanks"), list);
  EXPECT_EQ(databank::Query(list, "Collection1"), dir + "\\Collection1");
  EXPECT_FALSE(databank::Query(dir + "\\Collection1", "INTERNAL FLAG").empty());
  Form().close();
  // Both files are read whole after the first run and compared after the second. The second start
  // may therefore leave them only unchanged in content.
  const auto listBefore = host::ReadWhole(list);
  const auto fileLocBefore = host::ReadWhole(databank::kFileLoc);

  // The new Desktop is constructed before this assignment destroys the old one. The old form was
  // already closed above.
  desk = std::make_unique<test::Desktop>(p);
  Form().Load();
  EXPECT_EQ(host::ReadWhole(list), listBefore);
  EXPECT_EQ(host::ReadWhole(databank::kFileLoc), fileLocBefore);
}

// A failed transfer shows outside the status window, which starts minimized: its task-bar panel
// and the window menu count the failures, and dropping the row takes the count away.
TEST_F(MainFormTest, FailuresShowWithACountOnTheStatusWindowsPanelAndInTheWindowMenu) {
  // A fake job source replaces the real one, so the test decides which job records the status
  // window sees. It is detached again at the end of the test.
  Form().Load();
  test::FakeJobSource jobs;
  Form().Registry().SetJobSource(&jobs);
  windows::StatusWindowModel& status = Form().Registry().Status(1);
  for (const char* id : {"j1", "j2", "j3"}) {
    const std::string to = std::string("C:\\in\\") + id + ".bin";
    const browse::TransferAsk ask{browse::TransferAsk::Kind::Upload, "B", "C:\\src\\x.bin", 1, to, {id, "KeepBoth"}};
    status.AddPending(browse::PendingFile{"qor://B/" + to, id, ask});
  }
  using State = transfer::JobRecord::State;
  auto failed1 = test::CopyRecord("j1", "10.0.0.1", "C:\\src\\x.bin", "B", "C:\\in\\j1.bin", State::Failed);
  auto arrived = test::CopyRecord("j2", "10.0.0.1", "C:\\src\\x.bin", "B", "C:\\in\\j2.bin", State::Arrived);
  auto failed3 = test::CopyRecord("j3", "10.0.0.1", "C:\\src\\x.bin", "B", "C:\\in\\j3.bin", State::Failed);
  // Of the three records, j1 and j3 have failed and j2 has arrived, which gives the count of 2.
  // The panel is polled because its text changes only once the status window takes up the
  // published records.
  jobs.Publish({failed1, arrived, failed3});
  gui::TaskPanel* panel = Form().Tasks()->Find("1 status window");
  ASSERT_TRUE(panel);
  ASSERT_TRUE(test::WaitFor([&] { return panel->text() == "Status window (2 failed)"; })) << panel->text().toStdString();
  EXPECT_TRUE(panel->Warns());
  EXPECT_TRUE(panel->Raised());  // still minimized
  // The Window menu is the menu bar's first action. Emitting aboutToShow makes it rebuild its
  // items as when it opens, so each call reads the current failure count.
  const auto windowMenu = [&] {
    QMenu* view = Form().menuBar()->actions().at(0)->menu();
    emit view->aboutToShow();
    QStringList items;
    for (QAction* a : view->actions()) items << a->text();
    return items;
  };
  EXPECT_TRUE(windowMenu().contains("&1 Status (2 failed)")) << windowMenu().join(", ").toStdString();

  // Dropping row 0 removes j1 and leaves j2 and j3 in that order. Row 1 is then j3, so after the
  // second drop no failures remain and only the arrived j2 is left.
  status.SelectPending(0);
  status.DropPendingFile();
  EXPECT_EQ(panel->text(), "Status window (1 failed)");
  status.SelectPending(1);
  status.DropPendingFile();
  EXPECT_EQ(panel->text(), "Status window");
  EXPECT_FALSE(panel->Warns());
  EXPECT_TRUE(windowMenu().contains("&1 Status"));
  EXPECT_EQ(status.Rows().size(), 1u);  // the arrived one stays until dropped or forgotten
  Form().Registry().SetJobSource(nullptr);
}

// The program's own icon, not a generic picture, in the title bars, the task-bar panels and
// the About box.
TEST_F(MainFormTest, TitleBarsPanelsAndTheAboutBoxShowTheProgramsIcon) {
  // The application icon is cleared, so a match below must come from the program setting its own
  // icon.
  QApplication::setWindowIcon(QIcon());  // as in a program that has just started
  Form().Load();
  const QImage mine = gui::ProgramIcon().pixmap(32, 32).toImage();
  ASSERT_FALSE(mine.isNull());
  EXPECT_GT(mine.pixelColor(16, 16).alpha(), 0);  // the picture was drawn
  const auto same = [](const QIcon& icon, const QSize& size) {
    return !icon.isNull() && icon.pixmap(size).toImage() == gui::ProgramIcon().pixmap(size).toImage();
  };
  // Icons are compared as rendered images at the size each place uses: 32 pixels for the main
  // window, 16 for the frames and panels.
  ASSERT_TRUE(test::WaitFor([&] { return same(Form().windowIcon(), {32, 32}); }));  // once the window is painted
  for (auto k : {WindowKind::LocalBrowser, WindowKind::RemoteBrowser, WindowKind::StatusWindow, WindowKind::Organizer})
    EXPECT_TRUE(same(Form().Frame(k, 1)->windowIcon(), {16, 16}));
  for (int i = 0; i < Form().Tasks()->Count(); ++i) EXPECT_TRUE(same(Form().Tasks()->Panel(i)->icon(), {16, 16})) << i;

  QImage about;
  // The About action blocks in the message box's own event loop. A 10 ms timer therefore looks for
  // the modal box, copies its icon, stops and deletes itself, and presses Ok so that trigger()
  // returns.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, &about] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    about = box->iconPixmap().toImage();
    timer->stop();
    timer->deleteLater();
    box->button(QMessageBox::Ok)->click();
  });
  timer->start();
  Form().AboutAction()->trigger();
  ASSERT_FALSE(about.isNull());
  EXPECT_EQ(about, gui::ProgramIcon().pixmap(about.size()).toImage());
}

namespace {

// What in a window is too small for what it shows, sticks out of its parent, or overlaps a
// neighbour, among the controls that the window's own layouts place.
void CheckLaidOut(QWidget* w, const std::string& where, std::vector<std::string>& faults) {
  // Widgets without a layout, stacked widgets and scroll areas are not checked, and the recursion
  // stops at them.
  if (!w->layout() || qobject_cast<QStackedWidget*>(w) || qobject_cast<QAbstractScrollArea*>(w)) return;
  std::vector<QWidget*> shown;
  // Only direct children that are visible relative to w and are not top-level windows are
  // compared.
  for (QWidget* c : w->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (c->isVisibleTo(w) && !c->isWindow()) shown.push_back(c);
  for (QWidget* c : shown) {
    const std::string name = where + "/" + c->metaObject()->className() + " " + c->accessibleName().toStdString() +
                             (qobject_cast<QLabel*>(c) ? " " + qobject_cast<QLabel*>(c)->text().toStdString() : "");
    const QSize least = c->minimumSizeHint();
    if (c->width() < least.width() || c->height() < least.height())
      faults.push_back(name + " is " + std::to_string(c->width()) + "x" + std::to_string(c->height()) + ", needs " +
                       std::to_string(least.width()) + "x" + std::to_string(least.height()));
    if (!w->rect().contains(c->geometry())) faults.push_back(name + " sticks out of its window");
    for (QWidget* other : shown)
      if (other < c && other->geometry().intersects(c->geometry())) faults.push_back(name + " overlaps a neighbour");
    CheckLaidOut(c, name, faults);
  }
}

}  // namespace

// At a 1000 x 700 main window, arranged as at start, every window shows its controls whole:
// none smaller than it needs, none sticking out of its window or over another, and every
// window inside the work area. (A second run does the same at 200 % scale.)
TEST_F(MainFormTest, AtAThousandBySevenHundredEveryWindowFitsItsFrame) {
  Form().Load();
  Form().showNormal();
  Form().resize(1000, 700);
  // The resize is polled until it takes effect. After that the arrangement is applied, the status
  // window is restored, and pending events are processed before any geometry is read.
  ASSERT_TRUE(test::WaitFor([&] { return Form().size() == QSize(1000, 700); }));
  Form().Arrange(Arrangement::LocalRemoteOrganizer);
  Form().Registry().Status(1).SetState(WindowState::Normal);
  QCoreApplication::processEvents();
  const QRect area = Form().Area()->viewport()->rect();
  for (auto k : {WindowKind::LocalBrowser, WindowKind::RemoteBrowser, WindowKind::Organizer, WindowKind::StatusWindow}) {
    gui::ChildFrame* f = Form().Frame(k, 1);
    QWidget* view = f->widget();
    const std::string name = view->windowTitle().toStdString();
    EXPECT_TRUE(area.contains(f->geometry())) << name << " frame " << f->x() << "," << f->y() << " " << f->width() << "x"
                                              << f->height() << " in " << area.width() << "x" << area.height();
    const QSize least = view->minimumSizeHint();
    EXPECT_GE(view->width(), least.width()) << name;
    EXPECT_GE(view->height(), least.height()) << name;
    std::vector<std::string> faults;
    CheckLaidOut(view, name, faults);
    for (const auto& fault : faults) ADD_FAILURE() << fault;
  }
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
  // The daemon runs on the prefix initialized with id A. Its registration shows as "KELO
  // running=Yes" in the host file behind C:\QOR\Temp\STATUS.
  const pid_t pid = d.Start(p, {"kelodesk"}, out);
  const std::string status = p.Host("C:\\QOR\\Temp\\STATUS");
  ASSERT_TRUE(test::WaitUntil([&] { return test::ReadHostFile(status).find("KELO running=Yes") != std::string::npos; }))
      << test::ReadHostFile(out);
  // A second one on the same computer, with or without windows, refuses and leaves the first.
  const std::string second = p.MakeHostDir("out") + "/second";
  // A second start is tried both with windows and with --serve. Each must exit with 1 and leave
  // the first instance registered; args.size() in the message tells the two cases apart.
  for (std::vector<std::string> args : {std::vector<std::string>{"kelodesk"}, {"kelodesk", "--serve"}}) {
    EXPECT_EQ(test::RunOn(p, args, second), 1) << args.size();
    EXPECT_NE(test::ReadHostFile(second).find("already running on this computer"), std::string::npos)
        << test::ReadHostFile(second);
  }
  EXPECT_NE(test::ReadHostFile(status).find("KELO running=Yes"), std::string::npos);
  // Stopping the daemon must end it with status 0 and turn its status line to "KELO running=No".
  EXPECT_EQ(d.Stop(pid), 0) << test::ReadHostFile(out);
  EXPECT_NE(test::ReadHostFile(status).find("KELO running=No"), std::string::npos);

  // The display variables are saved and cleared, so the next start finds no display. It must exit
  // with 1 and say "no display", and the saved values are put back when they were set.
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
