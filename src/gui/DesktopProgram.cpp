#include "gui/DesktopProgram.h"

#include "browse/FamilyMessenger.h"
#include "browse/Protocol.h"
#include "gui/AfterFirstPaint.h"
#include "gui/MainForm.h"
#include "gui/ThemeIcons.h"
#include "gui/VersionInfo.h"

#include <QApplication>
#ifdef KELO_WITH_DBUS
#include <QDBusConnection>
#endif
#include <QFont>
#include <QIcon>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <csignal>
#ifdef KELO_WITH_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif
#include <functional>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace qor::gui {
namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(g_signalPipe[1], &c, 1);
}

// SIGTERM and SIGINT close the main window as its close box does, so that the program still
// unregisters; the handler only wakes the event loop.
void CloseOnSignals(MainForm& form) {
  if (::pipe(g_signalPipe) != 0) return;
  ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &form);
  QObject::connect(notifier, &QSocketNotifier::activated, &form, [&form] {
    char buf[16];
    [[maybe_unused]] const auto n = ::read(g_signalPipe[0], buf, sizeof buf);
    form.close();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

// Start-up is measured from outside: with KELO_READY_LINE set, "kelodesk: ready" goes to
// stdout once, when the window is on screen with its title caption and the first local
// browser has listed its directory. The check polls, so that it needs no hook in the views.
void ReportReadiness(MainForm& form) {
  const char* wanted = std::getenv("KELO_READY_LINE");
  if (!wanted || !*wanted) return;
  auto* check = new QTimer(&form);
  check->setInterval(2);
  QObject::connect(check, &QTimer::timeout, &form, [&form, check] {
    shell::WindowRegistry& windows = form.Registry();
    if (form.windowTitle() != QLatin1String(browse::kTitle) || windows.LocalBrowserCount() == 0 ||
        windows.Local(1).Listing() || !form.windowHandle() || !form.windowHandle()->isExposed())
      return;
    std::fputs("kelodesk: ready\n", stdout);
    std::fflush(stdout);
    check->stop();
  });
  check->start();
}

}  // namespace

bool DisplayAvailable() {
  for (const char* v : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* s = std::getenv(v);
    if (s && *s) return true;
  }
  return false;
}

void ReceiveFromQueue(MainForm& form, browse::FamilyMessenger& messenger) {
  // The window then never waits on the queue. What was taken and not yet handled when the
  // window unloads goes with the process, as it did when the ticks took it.
  if (!messenger.StartReading()) {
    form.TickOnChangeOf(messenger.InputHostPath());
    return;
  }
  form.TickWhenReadable(messenger.ReadyDescriptor(), [&messenger] {
    messenger.DrainReady();
    return true;
  });
  form.endProcess = [&messenger, end = std::move(form.endProcess)] {
    messenger.StopReading();
    if (end) end();
  };
}

int RunDesktop(int argc, char** argv, bool minimized) {
#ifdef KELO_WITH_FONTCONFIG
  // The font configuration (files read and parsed, 3 to 5 ms) is loaded here on a thread of its
  // own while the application connects to the display; the first text measured would load it
  // on this thread. Loading it twice at once is safe: the second copy is dropped.
  std::jthread fontConfiguration([] { (void)FcInit(); });
#endif
  QApplication app(argc, argv);
#ifdef KELO_WITH_DBUS
  // Qt's accessibility bridge connects to the session bus when the first window is shown, and
  // waits for the connection (with no bus running, for an attempt to start one). Connecting on
  // a thread of its own while the windows are made lets that show find the connection made.
  std::jthread earlyBus([] { (void)QDBusConnection::sessionBus(); });
#endif
  QApplication::setApplicationName("Kelodesk");
  QGuiApplication::setDesktopFileName("kelodesk");  // the installed entry, whose icon the desktop shows
  QApplication::setApplicationVersion(kVersion);
  QApplication::setOrganizationName("QOR");
  // Texts in scripts that need no shaping (Latin among them) are laid out from the font's
  // own advances and kerning, not through the shaper: every label, title bar and header is
  // measured several times while the windows are made, and shaping was the largest part of
  // it. Scripts that need shaping still get it.
  QFont font = QApplication::font();
  font.setStyleStrategy(QFont::PreferNoShaping);
  QApplication::setFont(font);
  // The icon theme is read once the window is up (ThemeIcons.h); the program's own icon is the
  // main window's to set.
  browse::FamilyMessenger messenger;
  MainForm form(messenger);
  CloseOnSignals(form);
  form.Load(minimized);
  if (!form.Unloaded()) ReceiveFromQueue(form, messenger);
  ReportReadiness(form);
  AfterFirstPaint(form, [&form] {
    LookUpThemeIcons();
    form.update();  // the child windows' title bars, the folders and the files
  });
  const int status = form.Unloaded() ? 0 : app.exec();
  // Joined before the application goes; jthreads, so that an exception on the way here still
  // joins them rather than ending the program.
#ifdef KELO_WITH_DBUS
  earlyBus.join();
#endif
#ifdef KELO_WITH_FONTCONFIG
  fontConfiguration.join();
#endif
  return status;
}

}  // namespace qor::gui
