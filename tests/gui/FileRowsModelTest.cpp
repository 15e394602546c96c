// The Qt item models over the windows' rows kept to the model/view contract while the rows
// change as they do in use: QAbstractItemModelTester checks every model (and the sorting proxy
// the browsers put in front of theirs) after each change, and any breach it reports fails.
#include "databank/Databank.h"
#include "gui/LocalBrowserView.h"
#include "gui/OrganizerView.h"
#include "gui/RemoteBrowserView.h"
#include "gui/RowListView.h"
#include "gui/StatusWindowView.h"
#include "host/Clock.h"
#include "host/Environment.h"
#include "status/Status.h"
#include "support/FakeJobSource.h"
#include "support/GuiFixture.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace qor;
using shell::WindowKind;

namespace {

QStringList g_breaches;

// What the testers report (in the "qt.modeltest" category) is kept, to fail the test.
void KeepBreaches(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (context.category && QByteArray(context.category) == "qt.modeltest" && type >= QtWarningMsg) g_breaches << text;
}

class ModelContract : public ::testing::Test {
 protected:
  void SetUp() override {
    desk = std::make_unique<test::Desktop>(p);
    desk->form->Load();
    g_breaches.clear();
    previous = qInstallMessageHandler(KeepBreaches);
  }
  void TearDown() override {
    testers.clear();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_breaches.isEmpty()) << g_breaches.join("\n").toStdString();
  }
  // Puts a model, and what a table shows of it through its proxy, under a tester.
  void Check(QAbstractItemView* view) {
    QAbstractItemModel* shown = view->model();
    testers.push_back(std::make_unique<QAbstractItemModelTester>(shown, QAbstractItemModelTester::FailureReportingMode::Warning));
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(shown))
      testers.push_back(std::make_unique<QAbstractItemModelTester>(proxy->sourceModel(),
                                                                   QAbstractItemModelTester::FailureReportingMode::Warning));
  }
  template <class View>
  View& Window(WindowKind kind) {
    return *static_cast<View*>(desk->form->View(kind, 1));
  }

  test::TempPrefix p{"model-contract"};
  std::unique_ptr<test::Desktop> desk;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
  QtMessageHandler previous = nullptr;
};

}  // namespace

// A local browser lists a directory in steps (rows appended batch by batch), lists it again
// with a file more, sorts by a column, and changes to an empty directory.
TEST_F(ModelContract, ALocalBrowsersRowsAppendedRelistedSortedAndCleared) {
  for (int i = 0; i < 300; ++i) p.Write("C:\\many\\f" + std::to_string(i) + ".txt", std::string(static_cast<std::size_t>(i), 'x'));
  p.Write("C:\\empty\\.keep", "");
  auto& l = Window<gui::LocalBrowserView>(WindowKind::LocalBrowser);
  QTableView* t = l.List()->Table();
  Check(t);
  const auto listed = [&](int rows) {
    return test::WaitFor([&] { return !l.Model().Listing() && t->model()->rowCount() == rows; });
  };
  l.Model().ChangeDirectory("C:\\many");
  ASSERT_TRUE(listed(300));
  p.Write("C:\\many\\a-new.txt", "new");
  l.Model().Relist();
  ASSERT_TRUE(listed(301));
  t->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
  EXPECT_EQ(t->model()->index(0, 0).data().toString(), "f299.txt");
  l.Model().ChangeDirectory("C:\\empty");
  ASSERT_TRUE(listed(1));
}

// A remote browser as the receiver fills it: answers put in front, cells written by key, a
// listing cleared and let go of a slice per tick while the next one comes.
TEST_F(ModelContract, ARemoteBrowsersRowsInsertedInFrontChangedAndClearedInSlices) {
  auto& r = Window<gui::RemoteBrowserView>(WindowKind::RemoteBrowser);
  Check(r.List()->Table());
  auto& m = r.Model();
  const auto fill = [&](int count, const std::string& prefix) {
    m.ClearRows();
    for (int tick = 0; tick < count / 500; ++tick) {
      for (int i = 0; i < 500; ++i) {
        const std::string name = prefix + std::to_string(tick * 500 + i) + ".txt";
        m.InsertRow(static_cast<std::size_t>(i), browse::FileRow{name + "F", name, "1", "TXT file", ""});
      }
      while (m.TellViews()) {
      }
    }
    m.RowsAnswered();
    while (m.TellViews()) {
    }
  };
  fill(2500, "a");
  ASSERT_EQ(r.List()->Table()->model()->rowCount(), 2500);
  m.SetCell(0, "a0.txtF", 1, "12345");
  m.SetCell(7, "a1.txtF", 3, "01-02-2026 03:04:05");
  m.TellViews();
  r.List()->Table()->horizontalHeader()->setSortIndicator(1, Qt::DescendingOrder);
  EXPECT_EQ(r.List()->Table()->model()->index(0, 1).data().toString(), "12345");
  fill(1000, "b");
  EXPECT_EQ(r.List()->Table()->model()->rowCount(), 1000);
}

// The organizer's files and its additional information, listed, edited and removed.
TEST_F(ModelContract, TheOrganizersFilesAndPropertiesListedAndRemoved) {
  const std::string bank = host::ProgramDir() + "\\Collection1";
  p.Write("C:\\data\\here.txt", "12345");
  for (int i = 1; i <= 3; ++i)
    ASSERT_TRUE(databank::Set(bank, "File" + std::to_string(i), "qor://" + status::LocalId() + "/C:\\data\\f" + std::to_string(i)));
  auto& o = Window<gui::OrganizerView>(WindowKind::Organizer);
  Check(o.Files()->Table());
  Check(o.Properties());
  o.Model().List();
  ASSERT_EQ(o.Files()->Table()->model()->rowCount(), 3);
  ASSERT_TRUE(databank::Set(bank, "Colour", "blue"));
  o.Model().List();
  o.Files()->Table()->selectRow(1);
  test::AnswerNextBox(QMessageBox::Yes);
  o.Remove();
  EXPECT_EQ(o.Files()->Table()->model()->rowCount(), 2);
  o.DataBankName()->setEditText("Elsewhere");
  EXPECT_EQ(o.Files()->Table()->model()->rowCount(), 0);
  EXPECT_EQ(o.Properties()->model()->rowCount(), 0);
}

// The status window's rows: added, followed through their jobs, retried, dropped, forgotten.
TEST_F(ModelContract, TheStatusWindowsRowsAddedFollowedDroppedAndForgotten) {
  test::FakeJobSource jobs;
  desk->form->Registry().SetJobSource(&jobs);
  auto& v = Window<gui::StatusWindowView>(WindowKind::StatusWindow);
  Check(v.Pending());
  auto& s = v.Model();
  for (const char* id : {"j1", "j2", "j3", "j4"}) {
    const std::string to = std::string("C:\\in\\") + id + ".bin";
    const browse::TransferAsk ask{browse::TransferAsk::Kind::Upload, "B", "C:\\src\\x.bin", 1, to, {id, "KeepBoth"}};
    s.AddPending(browse::PendingFile{"qor://B/" + to, id, ask});
  }
  using State = transfer::JobRecord::State;
  auto record = [](const char* id, State state) {
    return test::CopyRecord(id, "10.0.0.1", "C:\\src\\x.bin", "B", std::string("C:\\in\\") + id + ".bin", state);
  };
  jobs.Publish({record("j1", State::Copying), record("j2", State::Failed), record("j3", State::Arrived)});
  s.FollowJobs();
  EXPECT_EQ(v.Pending()->model()->index(1, windows::StatusWindowModel::kAction).data().toString(), "Retry");
  s.Retry(s.Rows()[1].key);
  s.SelectPending(0);
  s.DropPendingFile();
  EXPECT_EQ(v.Pending()->model()->rowCount(), 3);
  s.ForgetOldRows(host::EpochMilliseconds() + 25LL * 3600 * 1000);
  EXPECT_EQ(v.Pending()->model()->rowCount(), 0);
  desk->form->Registry().SetJobSource(nullptr);
}
