// The organizer's "Open file..." frame in a started desktop program on the offscreen platform:
// a click on a row hands its file to the frame, "Open now" queues the command for the console,
// a file of another computer opened here goes out once its copy has arrived, and a double
// click shows a file of this computer in the local browser.
#include "databank/Databank.h"
#include "gui/LocalBrowserView.h"
#include "gui/OrganizerView.h"
#include "gui/RowListView.h"
#include "host/Environment.h"
#include "host/FileOps.h"
#include "status/Status.h"
#include "support/GuiFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include <gtest/gtest.h>

using namespace qor;
using shell::WindowKind;

namespace {

class OpenFile : public ::testing::Test {
 protected:
  void SetUp() override {
    desk = std::make_unique<test::Desktop>(p);
    p.Write("C:\\FileLoc", "STATUS=C:\\st\\STATUS\r\nQORC PO Input=C:\\q\\po.POF\r\nOSKA_COMM=C:\\oska\r\nGeneral command sets=C:\\cmds\\\r\n");
    p.Write("C:\\st\\STATUS", "Local ID=HOST1\r\n");
    p.Write("C:\\cmds\\KELO.nfo", "Command1=Open\r\nCommand2=Close\r\n");
    p.Write("C:\\cmds\\Viewer.nfo", "Command1=Open theFile\r\n");
    p.Write("C:\\oska\\.keep", "");
    p.Write("C:\\q\\.keep", "");
    p.Write("C:\\data\\here.txt", "12345");
    desk->form->Load();
    local = status::LocalId();
    ASSERT_EQ(local, "HOST1");
    const std::string bank = host::ProgramDir() + "\\Collection1";
    ASSERT_TRUE(databank::Set(bank, "File1", "qor://" + local + "/C:\\data\\here.txt"));
    ASSERT_TRUE(databank::Set(bank, "File2", "qor://far/D:\\away\\plan.doc"));
    o().Model().List();
  }
  gui::OrganizerView& o() { return *static_cast<gui::OrganizerView*>(desk->form->View(WindowKind::Organizer, 1)); }
  gui::OpenFileFrame& frame() { return *o().OpenFrame(); }
  QPoint RowCentre(int row) {
    QTableView* t = o().Files()->Table();
    return t->visualRect(t->model()->index(row, 0)).center();
  }
  void ClickRow(int row) { QTest::mouseClick(o().Files()->Table()->viewport(), Qt::LeftButton, {}, RowCentre(row)); }
  void ChooseApp(const QString& name) {
    QComboBox* app = frame().App();
    const int i = app->findText(name);
    ASSERT_NE(i, -1) << name.toStdString();
    app->setCurrentIndex(i);
    emit app->activated(i);
  }
  std::string Console() const { return p.Read("C:\\q\\po.POF"); }

  test::TempPrefix p{"open-file"};
  std::unique_ptr<test::Desktop> desk;
  std::string local;
};

}  // namespace

TEST_F(OpenFile, OpenNowQueuesTheCommandAndAFetchedFileGoesOutOnceItsCopyArrives) {
  EXPECT_FALSE(frame().isEnabled());
  EXPECT_EQ(frame().App()->count(), 2);  // KELO, Viewer
  ClickRow(0);
  EXPECT_TRUE(frame().isEnabled());
  EXPECT_TRUE(frame().HereOption()->isChecked());
  EXPECT_FALSE(frame().RemoteOption()->isEnabled());

  // Without an application "Open now" sends nothing, and says why.
  EXPECT_TRUE(frame().Notice()->isHidden());
  QTest::mouseClick(frame().OpenButton(), Qt::LeftButton);
  EXPECT_FALSE(frame().Notice()->isHidden());
  EXPECT_EQ(frame().Notice()->text().toStdString(), "Not opened: choose an application under \"Open with:\" first.");
  EXPECT_EQ(Console().find("here.txt"), std::string::npos);

  ChooseApp("KELO");
  EXPECT_EQ(frame().Command()->count(), 2);  // neither names a file: both are offered
  QTest::keyClicks(frame().Command()->lineEdit(), "Open");
  QTest::mouseClick(frame().OpenButton(), Qt::LeftButton);
  EXPECT_NE(Console().find("SENDTO [" + local + "] KELO:Open, C:\\data\\here.txt\r\n"), std::string::npos) << Console();
  EXPECT_EQ(frame().Command()->currentText(), "Open, ");

  // A file of another computer, opened here: fetched first, then opened from its copy.
  ClickRow(1);
  EXPECT_TRUE(frame().RemoteOption()->isEnabled());
  EXPECT_TRUE(frame().HereOption()->isChecked());
  QTest::mouseClick(frame().OpenButton(), Qt::LeftButton);
  const std::string copy = host::ProgramDir() + "\\Opened\\plan.doc";
  const auto requests = host::List("C:\\oska");
  ASSERT_TRUE(requests);
  bool requested = false;
  for (const auto& e : *requests) {
    const std::string text = p.Read("C:\\oska\\" + e.name);
    requested |= text.find("FromName far\r\nFromPath D:\\away\\plan.doc\r\nToPath " + copy + "\r\n") != std::string::npos;
  }
  EXPECT_TRUE(requested);
  EXPECT_EQ(Console().find("plan.doc"), std::string::npos);
  EXPECT_EQ(frame().Notice()->text().toStdString(), "Fetching plan.doc from far first: it opens here once it has arrived.");
  p.Write(copy, "the plan");  // what the file-transfer service does
  EXPECT_TRUE(test::WaitFor([&] { return Console().find("KELO:Open, " + copy + "\r\n") != std::string::npos; })) << Console();

  // On the remote computer: the command goes there with the other computer's path.
  QTest::mouseClick(frame().RemoteOption(), Qt::LeftButton);
  QTest::mouseClick(frame().OpenButton(), Qt::LeftButton);
  EXPECT_NE(Console().find("SENDTO [far] KELO:Open, D:\\away\\plan.doc\r\n"), std::string::npos) << Console();

  // Two rows selected: the frame is disabled.
  QTest::mouseClick(o().Files()->Table()->viewport(), Qt::LeftButton, Qt::ControlModifier, RowCentre(0));
  EXPECT_FALSE(frame().isEnabled());
}

TEST_F(OpenFile, ADoubleClickShowsAFileOfThisComputerInTheLocalBrowser) {
  ClickRow(0);  // a double click's first press
  QTest::mouseDClick(o().Files()->Table()->viewport(), Qt::LeftButton, {}, RowCentre(0));
  auto& browser = *static_cast<gui::LocalBrowserView*>(desk->form->View(WindowKind::LocalBrowser, 1));
  EXPECT_EQ(browser.Model().DirPath(), "C:\\data");
  EXPECT_EQ(browser.Model().selection.Keys(), (std::vector<std::string>{"C:\\data\\here.txtF"}));
  EXPECT_EQ(browser.List()->SelectedRows(), (std::set<std::size_t>{0}));
  EXPECT_EQ(desk->form->Frame(WindowKind::LocalBrowser, 1)->mdiArea()->activeSubWindow(),
            desk->form->Frame(WindowKind::LocalBrowser, 1));
}
