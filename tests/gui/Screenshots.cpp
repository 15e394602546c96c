// Takes the README's screenshots under a real X server: computers A and B on this machine with
// their consoles and B serving headless; this process is A's desktop program. Writes
// startup.png (the start-up arrangement), remote.png (a remote browser showing B's files) and
// status.png (the status window following three transfers: one copying, one arrived, one
// failed) and small.png (the start-up arrangement in a 1000 x 700 main window) into the folder
// given as the first argument.
#include "cluster/ClusterShare.h"
#include "gui/ChildFrame.h"
#include "gui/MainForm.h"
#include "gui/RemoteBrowserView.h"
#include "host/Clock.h"
#include "transfer/JobRecord.h"
#include "support/BrowsingCluster.h"
#include "support/GuiFixture.h"

#include <QComboBox>
#include <QDir>
#include <QMdiArea>
#include <QScreen>

#include <cstdio>

using namespace qor;

namespace {

// The whole screen, or the part a widget covers.
bool Shoot(const QString& path, const QWidget* only = nullptr) {
  QApplication::processEvents();
  QTest::qWait(300);  // lets the X server finish painting; nothing is waited for
  QRect r(0, 0, -1, -1);
  if (only) r = QRect(only->mapToGlobal(QPoint(0, 0)), only->size());
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
  return !shot.isNull() && shot.save(path);
}

// Three uploads to B as the status window follows them: their records are written into the
// share as B's service would write them, and the window reads them as it reads real ones.
bool StageTransfers(gui::MainForm& form) {
  using State = transfer::JobRecord::State;
  transfer::JobRecords records(cluster::ClusterShare::Locate());
  windows::StatusWindowModel& status = form.Registry().Status(1);
  const std::int64_t now = host::EpochMilliseconds();
  const auto job = [&](const std::string& id, const std::string& name, State state) {
    const std::string to = "C:\\Projects\\" + name;
    const browse::TransferAsk ask{browse::TransferAsk::Kind::Upload, "B", "C:\\Documents\\" + name, 1, to, {id, "KeepBoth"}};
    status.AddPending(browse::PendingFile{"qor://B/" + to, id, ask});
    transfer::JobRecord r;
    r.id = id, r.asker = "A", r.action = "Copy", r.fromComputer = "A", r.fromPath = ask.fromPath;
    r.toComputer = "B", r.toPath = to, r.ifExists = "KeepBoth", r.state = state;
    r.startedMs = now - 9000, r.updatedMs = now;
    return r;
  };
  auto copying = job("shot-1", "photo-0412.jpg", State::Copying);
  copying.bytesTotal = 1'830'044'000;
  copying.bytesDone = 700'000'000;
  auto arrived = job("shot-2", "report.pdf", State::Arrived);
  arrived.bytesDone = arrived.bytesTotal = 412'877'000;
  arrived.endedMs = now - 4000;
  arrived.finalPath = arrived.toPath;
  auto failed = job("shot-3", "budget-2026.xlsx", State::Failed);
  failed.bytesTotal = 48'211;
  failed.reason = "B's drive C: is full (No space left on device)";
  for (const auto* r : {&copying, &arrived, &failed})
    if (!records.Write(*r)) return false;
  if (!test::WaitFor([&] { return status.Rows().size() == 3 && status.Rows()[0].phase == windows::StatusWindowModel::Phase::Copying; }))
    return false;
  // A second reading a second later gives the copy its speed and time left.
  copying.bytesDone += 96'000'000;
  copying.updatedMs += 1000;
  if (!records.Write(copying)) return false;
  return test::WaitFor([&] { return !status.Rows()[0].cells[windows::StatusWindowModel::kTimeLeft].empty(); });
}

void Fill(const test::TempPrefix& computer, const std::string& dir, std::initializer_list<std::pair<const char*, int>> files) {
  for (const auto& [name, size] : files) computer.Write(dir + "\\" + name, std::string(static_cast<std::size_t>(size), 'x'));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gui_screenshots OUTDIR\n");
    return 2;
  }
  const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  int qargc = 1;
  QApplication app(qargc, argv);

  test::BrowsingCluster c("shots");
  if (!c.Init()) return std::fprintf(stderr, "qor init failed\n"), 1;
  Fill(c.a, "C:\\Documents", {{"budget-2026.xlsx", 48211}, {"meeting notes.txt", 2210}, {"photo-0412.jpg", 1830044},
                             {"project plan.docx", 72100}, {"README", 940}, {"report.pdf", 412877}});
  Fill(c.b, "C:\\Projects", {{"archive.tar.gz", 5242880}, {"design.svg", 18330}, {"Makefile", 1204},
                            {"notes.md", 3320}, {"release-notes.txt", 6120}, {"schedule.xlsx", 22011}});
  c.b.Write("C:\\Projects\\drafts\\idea.txt", "idea");
  c.b.Write("C:\\Projects\\images\\logo.png", "png");
  if (!c.Start("20")) return std::fprintf(stderr, "the cluster did not start:\n%s\n", c.ServerLog().c_str()), 1;

  test::BecomeKelo(c.a);
  browse::FamilyMessenger messenger;
  gui::MainForm form(messenger);
  form.endProcess = [] {};
  form.Load();
  // A bare X server has no window manager to maximize the window.
  form.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
  form.Arrange(shell::Arrangement::LocalRemoteOrganizer);
  form.Registry().Local(1).ChangeDirectory("C:\\Documents");
  bool ok = Shoot(out + "/startup.png");

  auto* remote = static_cast<gui::RemoteBrowserView*>(form.View(shell::WindowKind::RemoteBrowser, 1));
  auto& model = remote->Model();
  const int b = remote->Nodes()->findText("B");
  remote->Nodes()->setCurrentIndex(b);
  emit remote->Nodes()->activated(b);
  ok = ok && test::WaitFor([&] { return !model.AnyWaiting() && model.PathText() == "C:\\"; });
  model.SetPathText("C:\\Projects");
  model.PressEnter();
  ok = ok && test::WaitFor([&] { return !model.AnyWaiting() && model.Rows().size() == 6; });
  form.Arrange(shell::Arrangement::LocalAndRemote);
  ok = ok && Shoot(out + "/remote.png");

  ok = ok && StageTransfers(form);
  form.Registry().Status(1).SetState(windows::WindowState::Normal);
  gui::ChildFrame* status = form.Frame(shell::WindowKind::StatusWindow, 1);
  status->move(40, 40);
  status->raise();
  form.View(shell::WindowKind::StatusWindow, 1)->activateWindow();
  ok = ok && Shoot(out + "/status.png", status);

  // A smaller main window, 1000 x 700, arranged as at start.
  form.Registry().Status(1).SetState(windows::WindowState::Minimized);
  form.setGeometry(QRect(QGuiApplication::primaryScreen()->availableGeometry().topLeft(), QSize(1000, 700)));
  form.Arrange(shell::Arrangement::LocalRemoteOrganizer);
  ok = ok && Shoot(out + "/small.png", &form);
  form.close();
  if (!ok) std::fprintf(stderr, "screenshots failed\n%s\n", c.ServerLog().c_str());
  return ok ? 0 : 1;
}
