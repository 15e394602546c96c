// The desktop program with other computers and other programs: this process is A's desktop
// program on the offscreen platform; B, on the same machine, serves headless with `kelodesk
// --serve`, and both run their console and transfer service. Drags are carried as the
// toolkit carries them: the source list's drag data, delivered to the target list as drop
// events.
#include "gui/LocalBrowserView.h"
#include "gui/RemoteBrowserView.h"
#include "gui/RowListView.h"
#include "gui/StatusWindowView.h"
#include "support/Files.h"
#include "support/GuiFixture.h"
#include "host/Clock.h"
#include "support/TwoComputers.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTableView>
#include <QUrl>

#include <filesystem>
#include <optional>
#include <fstream>
#include <gtest/gtest.h>

// Lists read in failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '{' << l.join(", ").toStdString() << '}'; }
QT_END_NAMESPACE

using namespace qor;
using shell::WindowKind;

namespace {

QStringList Column(QTableView* t, int column) {
  QStringList r;
  for (int i = 0; i < t->model()->rowCount(); ++i) r << t->model()->index(i, column).data().toString();
  return r;
}

QStringList Items(QComboBox* box) {
  QStringList r;
  for (int i = 0; i < box->count(); ++i) r << box->itemText(i);
  return r;
}

QStringList Items(QListWidget* list) {
  QStringList r;
  for (int i = 0; i < list->count(); ++i) r << list->item(i)->text();
  return r;
}

void SelectRow(gui::RowListView* list, const QString& name) {
  QTableView* t = list->Table();
  for (int i = 0; i < t->model()->rowCount(); ++i)
    if (t->model()->index(i, 0).data().toString() == name)
      t->selectionModel()->select(t->model()->index(i, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool Normal(QWidget* w) {
  return w->palette().color(QPalette::Base) == w->window()->palette().color(QPalette::Active, QPalette::Base);
}

// A file of drive C of a computer, read without making it this process's computer (as
// TempPrefix::Read does): this process stays A's desktop program.
std::optional<std::string> OnDriveC(const test::TempPrefix& computer, const std::string& path) {
  const std::string file = computer.prefix() + "/drive_c/" + path;
  if (!std::filesystem::exists(file)) return std::nullopt;
  return test::ReadHostFile(file);
}

// Presses the mouse on a row and moves it away, as a user starts dragging the row.
void DragFrom(QTableView* t, int row) {
  const QPoint at = t->visualRect(t->model()->index(row, 0)).center();
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, at);
  QTest::mousePress(t->viewport(), Qt::LeftButton, {}, at);
  for (int step : {20, 40}) {
    const QPointF to(at + QPoint(step, step));
    QMouseEvent move(QEvent::MouseMove, to, t->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(t->viewport(), &move);
  }
  QTest::mouseRelease(t->viewport(), Qt::LeftButton, {}, at + QPoint(40, 40));
}

QStringList PendingShown(gui::MainForm& form) {
  auto* status = static_cast<gui::StatusWindowView*>(form.View(WindowKind::StatusWindow, 1));
  QStringList r;
  const QAbstractItemModel* rows = status->Pending()->model();
  for (int i = 0; i < rows->rowCount(); ++i) r << rows->index(i, 0).data().toString();
  return r;
}

// The state the status window shows for a pending file.
QString StateShown(gui::MainForm& form, const QString& url) {
  auto* status = static_cast<gui::StatusWindowView*>(form.View(WindowKind::StatusWindow, 1));
  const QAbstractItemModel* rows = status->Pending()->model();
  for (int i = 0; i < rows->rowCount(); ++i)
    if (rows->index(i, 0).data().toString() == url)
      return rows->index(i, windows::StatusWindowModel::kState).data().toString();
  return {};
}

}  // namespace

TEST(TwoComputers, ABrowsesBDeletesHereAndThereAndCopiesAFileByDraggingIt) {
  ASSERT_FALSE(test::BinDir().empty());
  test::App();
  test::TwoComputers c("gui-two");
  ASSERT_TRUE(c.Init());
  for (const char* f : {"zeta.txt", "Alpha.doc", "beta", "gamma.tar.gz"}) c.b.Write(std::string("C:\\data\\") + f, f);
  c.b.Write("C:\\data\\sub\\inner.txt", "in");
  // A named pipe is no file a peer could copy: B's listing leaves it out.
  test::PipeWatch pipe(c.b.prefix() + "/drive_c/data/pipe");
  ASSERT_TRUE(pipe.made());
  c.a.Write("C:\\mine\\keep.txt", "keep");
  c.a.Write("C:\\mine\\drop.txt", "drop");
  const std::string bytes = std::string("\0\x01\r\n\xff tail", 10) + std::string(300000, 'x');
  c.a.Write("C:\\mine\\up.bin", bytes);
  ASSERT_TRUE(c.StartTransfers("5"));
  ASSERT_TRUE(c.Start("2")) << c.ServerLog();

  test::Desktop a(c.a);
  a.form->Load();
  auto* remote = static_cast<gui::RemoteBrowserView*>(a.form->View(WindowKind::RemoteBrowser, 1));
  ASSERT_TRUE(remote);
  const int b = remote->Nodes()->findText("B");
  ASSERT_GE(b, 0) << Items(remote->Nodes()).join(",").toStdString();
  remote->Nodes()->setCurrentIndex(b);
  emit remote->Nodes()->activated(b);
  ASSERT_TRUE(test::WaitFor([&] { return remote->PathBox()->text() == "C:\\" && !remote->Model().AnyWaiting(); }))
      << c.ServerLog();
  EXPECT_EQ(Items(remote->Drives()), (QStringList{"c:", "q:", "z:"}));
  EXPECT_EQ(remote->Drives()->currentText(), "c:");

  remote->PathBox()->end(false);
  QTest::keyClicks(remote->PathBox(), "data");
  QTest::keyClick(remote->PathBox(), Qt::Key_Return);
  ASSERT_TRUE(test::WaitFor([&] { return !remote->Model().AnyWaiting() && remote->List()->Table()->model()->rowCount() == 4; }));
  EXPECT_EQ(remote->PathBox()->text(), "C:\\data\\");
  EXPECT_EQ(Items(remote->Directories()), (QStringList{"\\", ".", "..", "sub"}));
  EXPECT_EQ(Column(remote->List()->Table(), 0), (QStringList{"Alpha.doc", "beta", "gamma.tar.gz", "zeta.txt"}));
  EXPECT_EQ(Column(remote->List()->Table(), 2), (QStringList{"DOC file", "Unkown", "TAR.GZ file", "TXT file"}));
  EXPECT_EQ(pipe.waitedOn(), 0);
  for (QWidget* w : {static_cast<QWidget*>(remote->List()->Table()), static_cast<QWidget*>(remote->Directories()),
                     static_cast<QWidget*>(remote->PathBox())})
    EXPECT_TRUE(Normal(w)) << w->metaObject()->className();

  // A remote delete: asked, naming the file and the computer, confirmed, carried out on B by
  // the transfer services; its row goes without a refresh once its job says so.
  SelectRow(remote->List(), "zeta.txt");
  QString title, question;
  test::AnswerNextBox(QMessageBox::Yes, &title, &question);
  remote->Delete();
  EXPECT_EQ(title, "Delete?");
  EXPECT_TRUE(question.startsWith("Are you SURE you wish to DELETE the file(s)?")) << question.toStdString();
  EXPECT_TRUE(question.contains("1 file on B:") && question.contains("zeta.txt")) << question.toStdString();
  EXPECT_TRUE(test::WaitFor([&] { return !OnDriveC(c.b, "data/zeta.txt"); }, 30000));
  EXPECT_TRUE(OnDriveC(c.b, "data/Alpha.doc"));
  EXPECT_TRUE(test::WaitFor([&] { return !Column(remote->List()->Table(), 0).contains("zeta.txt"); }, 10000))
      << Column(remote->List()->Table(), 0).join(",").toStdString();
  // One that fails (the file went by other hands) is said with its reason, and stays listed.
  ASSERT_TRUE(std::filesystem::remove(c.b.prefix() + "/drive_c/data/beta"));
  SelectRow(remote->List(), "beta");
  test::AnswerNextBox(QMessageBox::Yes);
  remote->Delete();
  EXPECT_TRUE(test::WaitFor([&] { return remote->Notice()->text().startsWith("Not deleted on B: beta ("); }, 30000))
      << remote->Notice()->text().toStdString();
  EXPECT_FALSE(remote->Notice()->isHidden());
  EXPECT_TRUE(Column(remote->List()->Table(), 0).contains("beta"));

  // A local delete.
  auto* local = static_cast<gui::LocalBrowserView*>(a.form->View(WindowKind::LocalBrowser, 1));
  local->Model().ChangeDirectory("C:\\mine");
  ASSERT_TRUE(test::WaitFor([&] { return Column(local->List()->Table(), 0) == QStringList{"drop.txt", "keep.txt", "up.bin"}; }))
      << Column(local->List()->Table(), 0).join(",").toStdString();
  SelectRow(local->List(), "drop.txt");
  test::AnswerNextBox(QMessageBox::Yes);
  local->Delete();
  EXPECT_FALSE(OnDriveC(c.a, "mine/drop.txt"));
  EXPECT_TRUE(OnDriveC(c.a, "mine/keep.txt"));

  // A file dragged from the local browser onto the remote browser showing B: listed as on its
  // way at once, on B byte for byte, then in B's listing in that remote browser.
  SelectRow(local->List(), "up.bin");
  std::unique_ptr<QMimeData> data(local->List()->dragData());
  ASSERT_TRUE(data);
  EXPECT_EQ(data->data("text/plain").toStdString(), "C:\\mine\\up.bin\r\n");
  ASSERT_EQ(data->urls().size(), 1);
  EXPECT_EQ(data->urls()[0].toLocalFile().toStdString(), std::filesystem::canonical(c.a.prefix() + "/drive_c/mine/up.bin").string());
  ASSERT_TRUE(test::DropOn(remote->List(), *data));
  ASSERT_TRUE(test::WaitFor([&] { return PendingShown(*a.form).contains("qor://B/C:\\data\\up.bin"); }));
  ASSERT_TRUE(test::WaitFor([&] { return OnDriveC(c.b, "data/up.bin") == bytes; }, 30000)) << c.ServerLog();
  // A's status window follows the upload's job through its record in the share to its end.
  EXPECT_TRUE(test::WaitFor([&] { return StateShown(*a.form, "qor://B/C:\\data\\up.bin") == "Arrived"; }, 30000))
      << StateShown(*a.form, "qor://B/C:\\data\\up.bin").toStdString();
  EXPECT_TRUE(test::WaitFor([&] { return Column(remote->List()->Table(), 0).contains("up.bin"); }, 30000)) << c.ServerLog();
  const QStringList names = Column(remote->List()->Table(), 0);
  EXPECT_EQ(Column(remote->List()->Table(), 1).value(names.indexOf("up.bin")), QString::number(bytes.size()));
}

// A path that is not there is said; so is a computer that stops answering, which the window
// names within seconds, without staying grey, and picks up again once it answers.
TEST(TwoComputers, AMissingPathAndASilentComputerAreSaidAndTheComputerIsPickedUpAgain) {
  ASSERT_FALSE(test::BinDir().empty());
  test::App();
  test::TwoComputers c("gui-silent");
  ASSERT_TRUE(c.Init());
  c.b.Write("C:\\data\\one.txt", "1");
  ASSERT_TRUE(c.Start("2")) << c.ServerLog();
  test::Desktop a(c.a);
  a.form->Load();
  auto* remote = static_cast<gui::RemoteBrowserView*>(a.form->View(WindowKind::RemoteBrowser, 1));
  const int b = remote->Nodes()->findText("B");
  ASSERT_GE(b, 0);
  remote->Nodes()->setCurrentIndex(b);
  emit remote->Nodes()->activated(b);
  ASSERT_TRUE(test::WaitFor([&] { return remote->PathBox()->text() == "C:\\" && !remote->Model().AnyWaiting(); }));

  const auto enter = [&](const char* path) {
    remote->PathBox()->selectAll();
    QTest::keyClicks(remote->PathBox(), path);
    QTest::keyClick(remote->PathBox(), Qt::Key_Return);
  };
  enter("C:\\nope");
  EXPECT_TRUE(test::WaitFor([&] { return !remote->Model().AnyWaiting() && !remote->Notice()->isHidden(); }));
  EXPECT_EQ(remote->Notice()->text().toStdString(), "C:\\nope\\ does not exist on B, or cannot be opened there.");
  EXPECT_EQ(remote->PathBox()->text(), "C:\\");
  enter("C:\\data");
  ASSERT_TRUE(test::WaitFor([&] { return !remote->Model().AnyWaiting() && Column(remote->List()->Table(), 0) == QStringList{"one.txt"}; }));
  EXPECT_TRUE(remote->Notice()->isHidden());

  // B's program stops; a refresh gets no answer.
  EXPECT_EQ(c.d.Stop(c.server), 0);
  remote->Model().Refresh();
  EXPECT_TRUE(remote->Model().AnyWaiting());
  const double asked = host::MonotonicSeconds();
  ASSERT_TRUE(test::WaitFor([&] { return !remote->Notice()->isHidden(); }, 20000));
  EXPECT_LT(host::MonotonicSeconds() - asked, windows::RemoteBrowserModel::kAnswerTimeout + 3);
  EXPECT_EQ(remote->Notice()->text().toStdString().rfind("B does not answer", 0), 0u) << remote->Notice()->text().toStdString();
  EXPECT_FALSE(remote->Model().AnyWaiting());
  EXPECT_TRUE(Normal(remote->List()->Table()));
  EXPECT_TRUE(Normal(remote->PathBox()));

  // B starts again: the window goes on by itself, in the directory it showed.
  // Written on the host, not through TempPrefix: that would make this process computer B.
  std::ofstream(c.b.prefix() + "/drive_c/data/two.txt") << "2";
  ASSERT_TRUE(c.StartServer()) << c.ServerLog();
  c.a.Activate();  // waiting for B's server read B's files as this process's computer
  EXPECT_TRUE(test::WaitFor([&] {
    return remote->Notice()->isHidden() && !remote->Model().AnyWaiting() && remote->PathBox()->text() == "C:\\data\\" &&
           Column(remote->List()->Table(), 0) == QStringList{"one.txt", "two.txt"};
  }, 30000)) << Column(remote->List()->Table(), 0).join(",").toStdString() << " " << remote->PathBox()->text().toStdString();
}

TEST(TwoComputers, AListOfHostFilesDroppedOnALocalBrowserIsCopiedIntoItsDirectory) {
  test::App();
  test::TempPrefix p("gui-urilist");
  const std::string out = p.MakeHostDir("out") + "/init";
  ASSERT_EQ(test::RunOn(p, {"qor", "init", "--id", "A"}, out), 0) << test::ReadHostFile(out);
  // Copies here are made by this computer's transfer service.
  test::Daemons d;
  ASSERT_GT(d.Start(p, {"oska", "--poll-ms", "5"}, out + "-oska"), 0);
  const std::string host = p.MakeHostDir("host files");
  std::ofstream(host + "/one.txt") << "one";
  std::ofstream(host + "/two words.txt") << "two";
  p.Write("C:\\in\\old.txt", "old");

  test::Desktop a(p);
  a.form->Load();
  auto* local = static_cast<gui::LocalBrowserView*>(a.form->View(WindowKind::LocalBrowser, 1));
  local->Model().ChangeDirectory("C:\\in");
  ASSERT_TRUE(test::WaitFor([&] { return Column(local->List()->Table(), 0) == QStringList{"old.txt"}; }));
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(host + "/one.txt")),
                QUrl::fromLocalFile(QString::fromStdString(host + "/two words.txt"))});
  ASSERT_TRUE(test::DropOn(local->List(), data));
  // Listed as on their way, copied, and listed in the browser once the checker has seen them.
  ASSERT_TRUE(test::WaitFor([&] {
    const QStringList pending = PendingShown(*a.form);
    return pending.contains("qor://A/C:\\in\\one.txt") && pending.contains("qor://A/C:\\in\\two words.txt");
  }));
  EXPECT_TRUE(test::WaitFor([&] { return p.Read("C:\\in\\one.txt") == "one"; }));
  EXPECT_TRUE(test::WaitFor([&] { return p.Read("C:\\in\\two words.txt") == "two"; }));
  EXPECT_TRUE(test::WaitFor([&] {
    return Column(local->List()->Table(), 0) == QStringList{"old.txt", "one.txt", "two words.txt"};
  }));

  // Dragging a row out of the list asks for the drag data of the selected row.
  QString dragged;
  auto carry = local->List()->dragData;
  local->List()->dragData = [&] {
    QMimeData* d = carry();
    dragged = d ? d->text() : QString();
    return d;
  };
  DragFrom(local->List()->Table(), 1);
  EXPECT_EQ(dragged.toStdString(), "C:\\in\\one.txt\r\n");
}
