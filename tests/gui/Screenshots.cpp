// Takes the README's screenshots under a real X server: computers A and B on this machine with
// their consoles and B serving headless; this process is A's desktop program. Writes
// startup.png (the start-up arrangement) and remote.png (a remote browser showing B's files)
// into the folder given as the first argument.
#include "gui/MainForm.h"
#include "gui/RemoteBrowserView.h"
#include "support/BrowsingCluster.h"
#include "support/GuiFixture.h"

#include <QComboBox>
#include <QDir>
#include <QMdiArea>
#include <QScreen>

#include <cstdio>

using namespace qor;

namespace {

bool Shoot(const QString& path) {
  QApplication::processEvents();
  QTest::qWait(300);  // lets the X server finish painting; nothing is waited for
  const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
  return !shot.isNull() && shot.save(path);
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
  form.close();
  if (!ok) std::fprintf(stderr, "screenshots failed\n%s\n", c.ServerLog().c_str());
  return ok ? 0 : 1;
}
