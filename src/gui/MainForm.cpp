#include "gui/MainForm.h"

#include "cfp/Cfp.h"
#include "gui/AboutBox.h"
#include "gui/AfterFirstPaint.h"
#include "gui/ChildFrame.h"
#include "gui/DragAndDrop.h"
#include "gui/LayoutUnits.h"
#include "gui/LocalBrowserView.h"
#include "gui/MessageBoxQuestion.h"
#include "windows/FileWork.h"
#include "gui/OrganizerView.h"
#include "gui/RemoteBrowserView.h"
#include "gui/RowListView.h"
#include "gui/StatusWindowView.h"
#include "gui/TaskBar.h"
#include "gui/ThemeIcons.h"
#include "host/ChangeWatcher.h"
#include "host/Prefix.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMenuBar>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

namespace qor::gui {

using shell::Arrangement;
using shell::WindowKind;
using windows::WindowState;

namespace {

int Index(WindowKind k) { return static_cast<int>(k); }

void LetEventsRun() { QApplication::processEvents(QEventLoop::AllEvents, 50); }

}  // namespace

MainForm::MainForm(browse::Messenger& messenger, QWidget* parent)
    : QMainWindow(parent),
      messenger_(messenger),
      controller_(messenger, [](const std::string& line) { cfp::LogCfp(line); }),
      registry_(controller_.Windows()) {
  setWindowTitle(QString::fromStdString(controller_.Caption()));
  question_ = std::make_unique<MessageBoxQuestion>(this);
  drops_ = std::make_unique<windows::DropController>(registry_, messenger_, *question_);
  fileWork_ = std::make_unique<windows::FileWorkController>(registry_, messenger_, *question_);
  area_ = new QMdiArea(this);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(area_);
  tasks_ = new TaskBar(statusBar());
  statusBar()->setSizeGripEnabled(true);
  connect(tasks_, &TaskBar::panelClicked, this, &MainForm::PanelClick);
  BuildMenus();
  endProcess = [] { QCoreApplication::exit(0); };

  connections_.Add(registry_.windowAdded, [this](windows::ChildWindow& w) { AddView(w); });
  connections_.Add(registry_.panelAdded, [this](const shell::Panel& p) { tasks_->Add(p); });
  connections_.Add(registry_.panelChanged, [this](const shell::Panel& p) {
    tasks_->Update(p);
    ShowFailures(p);
  });
  connections_.Add(registry_.menuChanged, [this] { UpdateMenus(); });
  connections_.Add(controller_.captionChanged, [this] { setWindowTitle(QString::fromStdString(controller_.Caption())); });
  connections_.Add(controller_.showRequested, [this] { Show(); });
  connections_.Add(controller_.letEventsRun, [] { LetEventsRun(); });
  connections_.Add(controller_.statusMessage,
                   [this](const std::string& text) { statusBar()->showMessage(QString::fromStdString(text), 8000); });
  connections_.Add(controller_.placed, [this](const std::vector<shell::Placement>& p) { ApplyPlacements(p); });
  connections_.Add(controller_.ended, [this] { UnloadStep(); });
  // Arrangements are worked out in layout units of the main window's outer size.
  controller_.frameSize = [this] {
    return std::pair<double, double>{ToUnits(this, frameGeometry().width()), ToUnitsY(this, frameGeometry().height())};
  };

  receiverTimer_ = new QTimer(this);
  receiverTimer_->setSingleShot(true);
  connect(receiverTimer_, &QTimer::timeout, this, &MainForm::Tick);
  resize(ToPixels(this, 15000), ToPixels(this, 10500));
}

MainForm::~MainForm() {
  // The views go before the models they show.
  connections_.Clear();
  for (auto& kind : frames_)
    for (auto& f : kind) delete f.data();
}

void MainForm::BuildMenus() {
  viewMenu_ = menuBar()->addMenu("View");
  newMenu_ = viewMenu_->addMenu("New");
  const std::pair<const char*, WindowKind> kinds[] = {{"Local browser", WindowKind::LocalBrowser},
                                                      {"Remote browser", WindowKind::RemoteBrowser},
                                                      {"Status window", WindowKind::StatusWindow},
                                                      {"Organizer", WindowKind::Organizer}};
  for (const auto& [caption, kind] : kinds) newMenu_->addAction(caption, this, [this, k = kind] { NewWindow(k); });
  QMenu* arrange = viewMenu_->addMenu("Arrange");
  for (int i = 0; i < 5; ++i) {
    arrange_[static_cast<std::size_t>(i)] =
        arrange->addAction(shell::ArrangeCaption(static_cast<Arrangement>(i)), this, [this, i] { Arrange(static_cast<Arrangement>(i)); });
  }
  minimizeAll_ = viewMenu_->addAction("Minimize all", this, &MainForm::MinimizeAll);
  viewMenu_->addSeparator();
  // The open child windows follow; rebuilt whenever the menu opens.
  connect(viewMenu_, &QMenu::aboutToShow, this, &MainForm::FillWindowMenu);
  about_ = menuBar()->addAction("About", this, &MainForm::ShowAbout);
  QMenu* quit = menuBar()->addMenu("Quit");
  quit_ = quit->addAction("Yes, quit!", this, [this] { close(); });
  UpdateMenus();
}

QMdiArea* MainForm::Area() const {
  const_cast<MainForm*>(this)->MakeWaitingFrames();
  return area_;
}

void MainForm::FillWindowMenu() {
  const QList<QAction*> actions = viewMenu_->actions();
  bool past = false;
  for (QAction* a : actions) {
    if (past) {
      viewMenu_->removeAction(a);
      a->deleteLater();
    }
    if (a->isSeparator()) past = true;
  }
  int n = 0;
  MakeWaitingFrames();
  QMdiSubWindow* active = area_->activeSubWindow();
  // In the order the windows were made (the panels' order): a frame made after the first
  // paint keeps its window's place.
  QList<QMdiSubWindow*> frames;
  for (const shell::Panel& p : registry_.Panels())
    if (ChildFrame* f = Frame(p.kind, p.number)) frames.append(f);
  for (QMdiSubWindow* w : frames) {
    QAction* a = viewMenu_->addAction(QString("&%1 %2").arg(++n).arg(w->windowTitle()));
    auto* f = static_cast<ChildFrame*>(w);
    if (const shell::Panel* p = registry_.FindPanel(f->Model().Kind(), f->Model().Number()); p && p->failed > 0)
      a->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    a->setCheckable(true);
    a->setChecked(w == active);
    connect(a, &QAction::triggered, this, [this, w] {
      auto* f = static_cast<ChildFrame*>(w);
      if (f->Model().State() == WindowState::Minimized) {
        f->Model().SetHidden(false);
        f->Model().SetState(WindowState::Normal);
      }
      area_->setActiveSubWindow(f);
    });
  }
}

void MainForm::UpdateMenus() {
  for (int i = 0; i < 5; ++i) arrange_[static_cast<std::size_t>(i)]->setEnabled(registry_.ArrangeEnabled(static_cast<Arrangement>(i)));
  // The "New" menu is off while a window is being made, and for good once the program closes.
  bool any = false;
  for (auto k : {WindowKind::LocalBrowser, WindowKind::RemoteBrowser, WindowKind::StatusWindow, WindowKind::Organizer})
    any = any || registry_.CanCreate(k);
  newMenu_->setEnabled(any);
}

ChildFrame* MainForm::Frame(WindowKind kind, int number) const {
  const_cast<MainForm*>(this)->MakeWaitingFrames();
  const auto& list = frames_[static_cast<std::size_t>(Index(kind))];
  if (number < 1 || number > static_cast<int>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(number - 1)].data();
}

QWidget* MainForm::View(WindowKind kind, int number) const {
  ChildFrame* f = Frame(kind, number);
  return f ? f->widget() : nullptr;
}

void MainForm::AddView(windows::ChildWindow& w) {
  // The load step minimizes the status window right after making it, so the first picture
  // shows only its title bar: its frame and view are made after that picture (waitingFrames_).
  if (loading_ && w.Kind() == WindowKind::StatusWindow) {
    waitingFrames_.push_back(&w);
    return;
  }
  QWidget* view = nullptr;
  QSize units;  // the window's designed size in layout units
  const int n = w.Number();
  switch (w.Kind()) {
    case WindowKind::LocalBrowser:
      view = new LocalBrowserView(registry_.Local(n), *question_, opener_);
      units = {11400, 5325};
      break;
    case WindowKind::RemoteBrowser:
      view = new RemoteBrowserView(registry_.Remote(n), *question_);
      units = {11400, 5925};
      break;
    case WindowKind::StatusWindow:
      view = new StatusWindowView(registry_.Status(n));
      break;
    case WindowKind::Organizer:
      view = new OrganizerView(registry_.Organizer(n), *question_);
      units = {8760, 7095};
      break;
  }
  WireDragAndDrop(w, view);
  // Made in the work area at once: a frame made without a parent is a window of its own
  // until it is added, and adding it then made it over as a subwindow.
  auto* frame = new ChildFrame(w, area_->viewport());
  frame->setWidget(view);
  frame->setWindowTitle(view->windowTitle());
  if (w.Kind() == WindowKind::StatusWindow) {
    // A fixed border and no maximize button.
    frame->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    // Its layout does not follow the frame's size; the frame is only fitted to it, so that it
    // still shrinks to a title bar when minimized.
    view->setFixedSize(view->sizeHint());
    frame->adjustSize();
  }
  area_->addSubWindow(frame);
  if (units.isValid()) frame->resize(ToPixels(this, units.width()), ToPixelsY(this, units.height()));
  auto& list = frames_[static_cast<std::size_t>(Index(w.Kind()))];
  if (static_cast<int>(list.size()) < n) list.resize(static_cast<std::size_t>(n));
  list[static_cast<std::size_t>(n - 1)] = frame;
  if (const shell::Panel* p = registry_.FindPanel(w.Kind(), n)) ShowFailures(*p);
  frame->ShowState();
}

std::function<void(const windows::DroppedData&)> MainForm::Dropping(
    QObject* context, std::function<void(const std::vector<std::string>&, bool)> handle) {
  return [this, context, handle = std::move(handle)](const windows::DroppedData& data) {
    QTimer::singleShot(0, context, [this, data, handle] { handle(drops_->Read(data), data.move); });
  };
}

void MainForm::WireDragAndDrop(windows::ChildWindow& w, QWidget* view) {
  using Entries = std::vector<std::string>;
  auto wire = [this](RowListView* list, std::function<Entries()> entries, bool files,
                     std::function<void(const Entries&, bool)> drop) {
    list->dragData = [entries = std::move(entries), files] { return MakeDragData(entries(), files); };
    list->dropped = Dropping(list, std::move(drop));
  };
  const int n = w.Number();
  switch (w.Kind()) {
    case WindowKind::LocalBrowser: {
      auto& m = registry_.Local(n);
      wire(static_cast<LocalBrowserView*>(view)->List(), [&m] { return windows::DragEntries(m); }, /*files=*/true,
           [this, &m](const Entries& e, bool move) { drops_->DropOnLocal(m, e, move); });
      static_cast<LocalBrowserView*>(view)->AddFileCommands(*fileWork_, *drops_);
      break;
    }
    case WindowKind::RemoteBrowser: {
      auto& m = registry_.Remote(n);
      wire(static_cast<RemoteBrowserView*>(view)->List(), [&m] { return windows::DragEntries(m); }, /*files=*/false,
           [this, &m](const Entries& e, bool move) { drops_->DropOnRemote(m, e, move); });
      static_cast<RemoteBrowserView*>(view)->AddFileCommands(*fileWork_, *drops_);
      break;
    }
    case WindowKind::Organizer: {
      auto& m = registry_.Organizer(n);
      wire(static_cast<OrganizerView*>(view)->Files(), [this, &m] { return m.DragEntries(*question_); }, /*files=*/false,
           [this, &m](const Entries& e, bool) { m.Drop(e, *question_); });
      break;
    }
    case WindowKind::StatusWindow:
      break;
  }
}

void MainForm::ShowFailures(const shell::Panel& p) {
  // A frame still to be made takes the title when it is made (AddView).
  const auto& list = frames_[static_cast<std::size_t>(Index(p.kind))];
  if (p.number < 1 || p.number > static_cast<int>(list.size())) return;
  ChildFrame* f = list[static_cast<std::size_t>(p.number - 1)].data();
  if (!f || !f->widget()) return;
  // The title, and so the window menu, says it too.
  f->setWindowTitle(f->widget()->windowTitle() + QString::fromStdString(shell::FailedNote(p.failed)));
}

void MainForm::NewWindow(WindowKind kind) {
  if (!controller_.New(kind)) return;  // the controller put the reason in the status bar
  if (ChildFrame* f = Frame(kind, registry_.Count(kind)); f && f->isVisible() && !f->isMinimized()) area_->setActiveSubWindow(f);
}

void MainForm::MinimizeAll() { registry_.MinimizeAll(); }

void MainForm::PanelClick(const QString& key) {
  registry_.PanelClick(key.toStdString());
  for (const auto& p : registry_.Panels()) {
    if (p.key != key.toStdString()) continue;
    ChildFrame* f = Frame(p.kind, p.number);
    if (f && f->isVisible() && !f->isMinimized()) {
      f->raise();
      area_->setActiveSubWindow(f);
    }
  }
}

void MainForm::ApplyPlacements(const std::vector<shell::Placement>& placements) {
  // The controller has set each chosen window to the normal state; each takes its layout
  // before it is placed and gets the focus after.
  for (const shell::Placement& p : placements) {
    ChildFrame* f = Frame(p.kind, p.number);
    if (!f) continue;
    LetEventsRun();
    f->setGeometry(ToPixels(this, p.left), ToPixelsY(this, p.top), std::max(1, ToPixels(this, p.width)),
                   std::max(1, ToPixelsY(this, p.height)));
    area_->setActiveSubWindow(f);
  }
}

void MainForm::Arrange(Arrangement a) { controller_.Arrange(a); }

void MainForm::ShowAbout() { gui::ShowAbout(this); }

void MainForm::MakeWaitingFrames() {
  if (loading_ || waitingFrames_.empty()) return;
  if (unloaded_) return waitingFrames_.clear();
  const std::vector<windows::ChildWindow*> waiting = std::move(waitingFrames_);
  waitingFrames_.clear();
  QMdiSubWindow* active = area_->activeSubWindow();
  for (windows::ChildWindow* w : waiting) {
    AddView(*w);
    // Below the windows made after it, as if it had been made first.
    if (ChildFrame* f = Frame(w->Kind(), w->Number())) f->lower();
  }
  if (active && area_->activeSubWindow() != active) area_->setActiveSubWindow(active);
}

void MainForm::Load(bool minimized) {
  startMinimized_ = minimized;
  loading_ = true;
  controller_.Load();
  loading_ = false;
  // A window started minimized is not painted: nothing to wait for.
  if (startMinimized_) MakeWaitingFrames();
  else if (!waitingFrames_.empty()) AfterFirstPaint(*this, [this] { MakeWaitingFrames(); });
  // Every window follows the program's icon: title bars, dialogs, the desktop's task bar. It
  // is drawn from its SVG picture, whose plugin took 3 ms to load: the first picture does not
  // wait for it.
  const auto icon = [this] {
    QApplication::setWindowIcon(ProgramIcon());
    tasks_->ShowWindowIcons();
  };
  if (startMinimized_) icon();
  else AfterFirstPaint(*this, icon);
  // The windows as arranged, painted once.
  setUpdatesEnabled(true);
}

void MainForm::Show() {
  // The rest of the load step makes the first windows and arranges them, letting events run
  // between placements; painting the empty window or a half-arranged state in between would
  // only delay the finished one, so painting waits until the load step ends.
  setUpdatesEnabled(false);
  if (startMinimized_) showMinimized();
  else showMaximized();
  LetEventsRun();
  // From here on peers are served, also while the first windows are being made.
  receiverTimer_->start(1);
}

void MainForm::Tick() {
  if (unloaded_) return;
  const int interval = controller_.ReceiverTick();
  if (!unloaded_) receiverTimer_->start(interval);
}

void MainForm::TickOnChangeOf(const std::string& hostPath) {
  if (!inputChanged_) inputChanged_ = std::make_unique<host::ChangeWatcher>();
  if (!inputChanged_->WatchFile(hostPath) || inputChanged_->Descriptor() < 0) return;
  TickWhenReadable(inputChanged_->Descriptor(), [this] { return inputChanged_->Drain(); });
}

void MainForm::TickWhenReadable(int descriptor, std::function<bool()> drain) {
  if (descriptor < 0) return;
  for (const QSocketNotifier* n : wakeNotifiers_)
    if (n->socket() == descriptor) return;
  auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
  wakeNotifiers_.push_back(notifier);
  connect(notifier, &QSocketNotifier::activated, this, [this, drain = std::move(drain)] {
    if (drain() && !unloaded_ && receiverTimer_->isActive() && receiverTimer_->remainingTime() > 0)
      receiverTimer_->start(0);
  });
}

void MainForm::closeEvent(QCloseEvent* e) {
  // The close request never refuses; it runs once, whatever asked.
  if (!unloaded_) controller_.RequestClose();
  e->accept();
}

void MainForm::UnloadStep() {
  if (unloaded_) return;
  unloaded_ = true;
  receiverTimer_->stop();
  // Whoever owns a descriptor watched here may close it once the window unloads.
  for (QSocketNotifier* n : wakeNotifiers_) n->setEnabled(false);
  hide();
  if (endProcess) endProcess();
}

}  // namespace qor::gui
