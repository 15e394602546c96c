// Copies with both ends on this computer, dropped on the desktop program's windows offscreen and
// carried out by this computer's own transfer service (`oska`): they never run on the window's
// thread, and the status window follows each through its job to how it ended.
#include "gui/LocalBrowserView.h"
#include "host/FileOps.h"
#include "gui/RowListView.h"
#include "gui/StatusWindowView.h"
#include "support/Files.h"
#include "support/GuiFixture.h"
#include "support/Processes.h"

#include <QDropEvent>
#include <QInputDialog>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>

using namespace qor;
using shell::WindowKind;
using windows::StatusWindowModel;

namespace {

QMimeData* Paths(const std::string& text) {
  auto* data = new QMimeData;
  data->setText(QString::fromStdString(text));
  return data;
}

// Presses the button of the next message box whose text is `caption`, and keeps its text.
void PressNextBoxButton(const QString& caption, QString* text = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, caption, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    for (QAbstractButton* b : box->buttons())
      if (b->text() == caption) {
        if (text) *text = box->text();
        timer->stop();
        timer->deleteLater();
        b->click();
        return;
      }
  });
  timer->start();
}

// Types `text` into the next input box once it shows, and accepts it; keeps its label.
void TypeIntoNextBox(const QString& text, QString* label = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, text, label] {
    auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!box) return;
    if (label) *label = box->labelText();
    timer->stop();
    timer->deleteLater();
    box->setTextValue(text);
    box->accept();
  });
  timer->start();
}

class LocalCopies : public ::testing::Test {
 protected:
  void SetUp() override {
    test::App();
    const std::string out = p.MakeHostDir("out");
    ASSERT_EQ(test::RunOn(p, {"qor", "init", "--id", "A"}, out + "/init"), 0) << test::ReadHostFile(out + "/init");
    logs = out;
    p.Write("C:\\in\\old.txt", "old");
    desk = std::make_unique<test::Desktop>(p);
    desk->form->Load();
    local = static_cast<gui::LocalBrowserView*>(desk->form->View(WindowKind::LocalBrowser, 1));
    status = static_cast<gui::StatusWindowView*>(desk->form->View(WindowKind::StatusWindow, 1));
    ASSERT_TRUE(local && status && status->Model().FollowsJobs());
    local->Model().ChangeDirectory("C:\\in");
    // Every state each pending file went through, as the status window described it.
    status->Model().rowEvents.changed.Connect([this](std::size_t first, std::size_t last) { Record(first, last); });
    status->Model().rowEvents.inserted.Connect([this](std::size_t first, std::size_t last) { Record(first, last); });
  }
  // The transfer service, a pause after each block of 8 MiB when paceMs is given.
  void StartService(int paceMs = 0) {
    if (paceMs > 0) ::setenv("QOR_TEST_TRANSFER_PACE_MS", std::to_string(paceMs).c_str(), 1);
    ASSERT_GT(d.Start(p, {"oska", "--poll-ms", "5"}, logs + "/oska"), 0);
    ::unsetenv("QOR_TEST_TRANSFER_PACE_MS");
  }
  void Record(std::size_t first, std::size_t last) {
    const auto& rows = status->Model().Rows();
    for (std::size_t i = first; i <= last && i < rows.size(); ++i) {
      auto& seen = states[rows[i].file.url];
      const std::string& s = rows[i].cells[StatusWindowModel::kState];
      if (seen.empty() || seen.back() != s) seen.push_back(s);
    }
  }
  bool Seen(const std::string& url, const std::string& state) const {
    const auto it = states.find(url);
    if (it == states.end()) return false;
    for (const auto& s : it->second)
      if (s.rfind(state, 0) == 0) return true;
    return false;
  }
  std::string StatesOf(const std::string& url) const {
    std::string r;
    if (auto it = states.find(url); it != states.end())
      for (const auto& s : it->second) r += "[" + s + "]";
    return r;
  }
  bool Listed(const QString& name) const {
    const QAbstractItemModel* m = local->List()->Table()->model();
    for (int i = 0; i < m->rowCount(); ++i)
      if (m->index(i, 0).data().toString() == name) return true;
    return false;
  }

  test::TempPrefix p{"gui-local-copies"};
  std::string logs;
  test::Daemons d;
  std::unique_ptr<test::Desktop> desk;
  gui::LocalBrowserView* local = nullptr;
  gui::StatusWindowView* status = nullptr;
  std::map<std::string, std::vector<std::string>> states;
};

}  // namespace

// A copy of several blocks returns from the drop before anything is copied; the window's thread
// keeps handling events while the service copies (the status window shows the bytes moving),
// and the row ends as arrived with the file whole, which the browser then lists.
TEST_F(LocalCopies, ABigCopyRunsOffTheWindowsThreadAndArrivesWhole) {
  const std::string bytes = std::string(3 * (8 << 20) + 12345, 'k');
  p.Write("C:\\src\\big.bin", bytes);
  StartService(600);
  std::unique_ptr<QMimeData> data(Paths("C:\\src\\big.bin\r\n"));
  ASSERT_TRUE(test::DropOn(local->List(), *data));
  EXPECT_FALSE(p.Has("C:\\in\\big.bin")) << "copied on the window's thread";
  const std::string url = "qor://A/C:\\in\\big.bin";
  ASSERT_TRUE(test::WaitFor([&] { return Seen(url, "Copying"); }, 30000)) << StatesOf(url);
  EXPECT_TRUE(test::WaitFor([&] { return Seen(url, "Arrived"); }, 30000)) << StatesOf(url) << test::ReadHostFile(logs + "/oska");
  EXPECT_EQ(p.Read("C:\\in\\big.bin"), bytes);
  EXPECT_TRUE(test::WaitFor([&] { return Listed("big.bin"); }, 30000));
}

// "Cancel" stops a local copy under way like any other: the row ends cancelled and nothing of
// the copy is left in the folder.
TEST_F(LocalCopies, ACopyUnderWayCanBeCancelled) {
  p.Write("C:\\src\\big.bin", std::string(6 * (8 << 20), 'c'));
  StartService(600);
  std::unique_ptr<QMimeData> data(Paths("C:\\src\\big.bin\r\n"));
  ASSERT_TRUE(test::DropOn(local->List(), *data));
  const std::string url = "qor://A/C:\\in\\big.bin";
  ASSERT_TRUE(test::WaitFor([&] { return Seen(url, "Copying"); }, 30000)) << StatesOf(url);
  status->Model().SelectPending(0);
  EXPECT_EQ(status->Model().CancelSelected(), 1);
  EXPECT_TRUE(test::WaitFor([&] { return Seen(url, "Cancelled"); }, 30000)) << StatesOf(url);
  EXPECT_FALSE(p.Has("C:\\in\\big.bin"));
  EXPECT_TRUE(test::WaitFor([&] { return host::List("C:\\in")->size() == 1; })) << "only old.txt is left";
}

// A copy that cannot be made ends failed with its reason, instead of staying on its way.
TEST_F(LocalCopies, AFailedCopyEndsFailedWithItsReason) {
  p.Write("C:\\src\\a.txt", "a");
  StartService();
  ASSERT_TRUE(test::WaitFor([&] { return Listed("old.txt"); }));
  // The folder the browser shows goes away under it.
  ASSERT_TRUE(host::Remove("C:\\in\\old.txt") && host::RemoveDirectory("C:\\in"));
  std::unique_ptr<QMimeData> data(Paths("C:\\src\\a.txt\r\n"));
  ASSERT_TRUE(test::DropOn(local->List(), *data));
  const std::string url = "qor://A/C:\\in\\a.txt";
  EXPECT_TRUE(test::WaitFor([&] { return Seen(url, "Failed: target folder missing"); }, 30000)) << StatesOf(url);
}

// Replacing a file: the row ends as arrived only once the copy has taken the old file's place;
// keeping both puts the copy under a free name, which the row names.
TEST_F(LocalCopies, AReplacedFileArrivesOnlyWhenTheCopyIsInPlace) {
  p.Write("C:\\src\\old.txt", std::string(2 * (8 << 20), 'n'));
  ASSERT_TRUE(test::WaitFor([&] { return Listed("old.txt"); }));
  StartService(400);
  QString asked;
  PressNextBoxButton("Replace", &asked);
  std::unique_ptr<QMimeData> data(Paths("C:\\src\\old.txt\r\n"));
  ASSERT_TRUE(test::DropOn(local->List(), *data));
  EXPECT_TRUE(test::WaitFor([&] { return !asked.isEmpty(); }));
  EXPECT_TRUE(asked.startsWith("There is already a file named \"old.txt\"")) << asked.toStdString();
  const std::string url = "qor://A/C:\\in\\old.txt";
  ASSERT_TRUE(test::WaitFor([&] { return Seen(url, "Arrived"); }, 30000)) << StatesOf(url);
  EXPECT_EQ(p.Read("C:\\in\\old.txt").size(), 2u * (8 << 20));

  PressNextBoxButton("Keep both");
  std::unique_ptr<QMimeData> again(Paths("C:\\src\\old.txt\r\n"));
  ASSERT_TRUE(test::DropOn(local->List(), *again));
  const std::string kept = "qor://A/C:\\in\\old (2).txt";
  EXPECT_TRUE(test::WaitFor([&] { return Seen(kept, "Arrived"); }, 30000)) << StatesOf(kept);
  EXPECT_EQ(p.Read("C:\\in\\old (2).txt").size(), 2u * (8 << 20));
}

// A named pipe dropped on a browser is refused by name; nothing waits on it, the window least.
TEST_F(LocalCopies, ANamedPipeIsRefusedByNameAndNothingWaitsOnIt) {
  StartService();
  ASSERT_TRUE(host::MakeDirectories("C:\\src"));
  test::PipeWatch pipe(p.Host("C:\\src\\pipe"));
  ASSERT_TRUE(pipe.made());
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(p.Host("C:\\src\\pipe")))});
  QString title, text;
  test::AnswerNextBox(QMessageBox::Ok, &title, &text);
  ASSERT_TRUE(test::DropOn(local->List(), data));
  ASSERT_TRUE(test::WaitFor([&] { return !title.isEmpty(); }));
  EXPECT_EQ(title, "Erg!");
  EXPECT_EQ(text.toStdString(), "These are no ordinary files and were not copied:\r\nC:\\src\\pipe (a named pipe)");
  EXPECT_TRUE(status->Model().Rows().empty());
  EXPECT_EQ(pipe.waitedOn(), 0);
}

// F7 and F2 in the local browser, as the keys reach its list: the name is asked for, the service
// makes the folder and renames the file under jobs the status window follows, and the browser
// shows the result.
TEST_F(LocalCopies, NewFolderAndRenameByTheirKeysGoThroughTheService) {
  StartService();
  ASSERT_TRUE(test::WaitFor([&] { return Listed("old.txt"); }));
  QTableView* table = local->List()->Table();
  table->setFocus();
  QString label;
  TypeIntoNextBox("Made", &label);
  QTest::keyClick(table, Qt::Key_F7);
  EXPECT_EQ(label.toStdString(), "Name of the new folder in C:\\in on A:");
  const std::string made = "qor://A/C:\\in\\Made";
  EXPECT_TRUE(test::WaitFor([&] { return Seen(made, "Arrived"); }, 30000)) << StatesOf(made);
  EXPECT_TRUE(host::IsDirectory("C:\\in\\Made"));
  EXPECT_TRUE(test::WaitFor([&] { return !local->Directories()->findItems("Made", Qt::MatchEndsWith).isEmpty(); }));

  local->List()->SelectRows({0});
  // The box took the focus with it: back to the list, as a user's click would.
  desk->form->activateWindow();
  table->setFocus();
  ASSERT_TRUE(test::WaitFor([&] { return QApplication::focusWidget() == table; }));
  TypeIntoNextBox("new.txt", &label);
  QTest::keyClick(table, Qt::Key_F2);
  EXPECT_EQ(label.toStdString(), "New name of the file C:\\in\\old.txt on A:");
  EXPECT_TRUE(test::WaitFor([&] { return Listed("new.txt") && !Listed("old.txt"); }, 30000))
      << StatesOf("qor://A/C:\\in\\new.txt");
  EXPECT_EQ(p.Read("C:\\in\\new.txt"), "old");
  // The commands are in the list's menu too, by name.
  QStringList names;
  for (QAction* a : table->actions()) names << a->text();
  EXPECT_TRUE(names.contains("New folder") && names.contains("Rename") && names.contains("Cut") && names.contains("Paste"))
      << names.join(", ").toStdString();
}
