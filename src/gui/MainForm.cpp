#include "gui/MainForm.h"

#include "browse/Protocol.h"
#include "cfp/Cfp.h"
#include "gui/AboutBox.h"
#include "gui/ChildFrame.h"
#include "gui/LayoutUnits.h"
#include "gui/LocalBrowserView.h"
#include "gui/MessageBoxQuestion.h"
#include "gui/OrganizerView.h"
#include "gui/RemoteBrowserView.h"
#include "gui/StatusWindowView.h"
#include "gui/TaskBar.h"
#include "host/Prefix.h"
#include "shell/Startup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace qor::gui {

using shell::Arrangement;
using shell::WindowKind;
using windows::WindowState;

namespace {

const char* const kArrangeCaptions[] = {"Local and remote browsers", "Local browser and organizer",
                                        "Local and remote browsers with an organizer", "Two remote browsers",
                                        "Two remote and a local browser"};

int Index(WindowKind k) { return static_cast<int>(k); }

void LetEventsRun() { QApplication::processEvents(QEventLoop::AllEvents, 50); }

}  // namespace

MainForm::MainForm(browse::Messenger& messenger, QWidget* parent)
    : QMainWindow(parent),
      messenger_(messenger),
      registry_(messenger),
      receiver_(registry_, messenger, [](const std::string& line) { cfp::LogCfp(line); }) {
  setWindowTitle("Loading...");
  question_ = std::make_unique<MessageBoxQuestion>(this);
  area_ = new QMdiArea(this);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(area_);
  tasks_ = new TaskBar(statusBar());
  statusBar()->setSizeGripEnabled(true);
  connect(tasks_, &TaskBar::panelClicked, this, &MainForm::PanelClick);
  BuildMenus();
  registry_.onClose = [this] { CloseSteps(); };
  endProcess = [] { QCoreApplication::exit(0); };

  receiverTimer_ = new QTimer(this);
  receiverTimer_->setSingleShot(true);
  connect(receiverTimer_, &QTimer::timeout, this, &MainForm::Tick);
  resize(ToPixels(this, 15000), ToPixels(this, 10500));
}

MainForm::~MainForm() {
  // The views go before the models they show.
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
        arrange->addAction(kArrangeCaptions[i], this, [this, i] { Arrange(static_cast<Arrangement>(i)); });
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
  QMdiSubWindow* active = area_->activeSubWindow();
  for (QMdiSubWindow* w : area_->subWindowList(QMdiArea::CreationOrder)) {
    QAction* a = viewMenu_->addAction(QString("&%1 %2").arg(++n).arg(w->windowTitle()));
    a->setCheckable(true);
    a->setChecked(w == active);
    connect(a, &QAction::triggered, this, [this, w] {
      auto* f = static_cast<ChildFrame*>(w);
      if (f->Model().State() == WindowState::Minimized) f->Model().SetState(WindowState::Normal);
      f->ShowState();
      f->show();
      area_->setActiveSubWindow(f);
      SyncWindows();
    });
  }
}

void MainForm::UpdateMenus() {
  for (int i = 0; i < 5; ++i) arrange_[static_cast<std::size_t>(i)]->setEnabled(registry_.ArrangeEnabled(static_cast<Arrangement>(i)));
}

ChildFrame* MainForm::Frame(WindowKind kind, int number) const {
  const auto& list = frames_[static_cast<std::size_t>(Index(kind))];
  if (number < 1 || number > static_cast<int>(list.size())) return nullptr;
  return list[static_cast<std::size_t>(number - 1)].data();
}

QWidget* MainForm::View(WindowKind kind, int number) const {
  ChildFrame* f = Frame(kind, number);
  return f ? f->widget() : nullptr;
}

void MainForm::AddFrame(WindowKind kind, int number, windows::ChildWindow& model, QWidget* view, QSize unitsSize) {
  auto* frame = new ChildFrame(model, [this] { return registry_.Closing(); });
  frame->setWidget(view);
  frame->setWindowTitle(view->windowTitle());
  frame->setWindowIcon(QApplication::windowIcon());
  if (kind == WindowKind::StatusWindow) {
    // A fixed border and no maximize button.
    frame->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint);
    frame->layout()->setSizeConstraint(QLayout::SetFixedSize);
  }
  area_->addSubWindow(frame);
  if (unitsSize.isValid()) frame->resize(ToPixels(this, unitsSize.width()), ToPixelsY(this, unitsSize.height()));
  connect(frame, &ChildFrame::stateChangedByUser, this, [this] { tasks_->Sync(registry_.Panels()); });
  auto& list = frames_[static_cast<std::size_t>(Index(kind))];
  if (static_cast<int>(list.size()) < number) list.resize(static_cast<std::size_t>(number));
  list[static_cast<std::size_t>(number - 1)] = frame;
  frame->ShowState();
}

void MainForm::SyncWindows() {
  if (unloaded_) return;
  auto& locals = frames_[Index(WindowKind::LocalBrowser)];
  for (int n = static_cast<int>(locals.size()) + 1; n <= registry_.LocalBrowserCount(); ++n)
    AddFrame(WindowKind::LocalBrowser, n, registry_.Local(n),
             new LocalBrowserView(registry_.Local(n), *question_, opener_), QSize(11400, 5325));
  auto& remotes = frames_[Index(WindowKind::RemoteBrowser)];
  for (int n = static_cast<int>(remotes.size()) + 1; n <= registry_.RemoteBrowserCount(); ++n)
    AddFrame(WindowKind::RemoteBrowser, n, registry_.Remote(n), new RemoteBrowserView(registry_.Remote(n), *question_),
             QSize(11400, 5925));
  auto& statuses = frames_[Index(WindowKind::StatusWindow)];
  for (int n = static_cast<int>(statuses.size()) + 1; n <= registry_.StatusWindowCount(); ++n)
    AddFrame(WindowKind::StatusWindow, n, registry_.Status(n), new StatusWindowView(registry_.Status(n)), QSize());
  auto& organizers = frames_[Index(WindowKind::Organizer)];
  for (int n = static_cast<int>(organizers.size()) + 1; n <= registry_.OrganizerCount(); ++n)
    AddFrame(WindowKind::Organizer, n, registry_.Organizer(n), new OrganizerView(registry_.Organizer(n)),
             QSize(8760, 7095));
  for (auto& kind : frames_)
    for (auto& f : kind)
      if (f && f->isVisible()) f->ShowState();
  tasks_->Sync(registry_.Panels());
  UpdateMenus();
}

void MainForm::NewWindow(WindowKind kind) {
  newMenu_->setEnabled(false);
  void* made = nullptr;
  switch (kind) {
    case WindowKind::LocalBrowser: made = registry_.NewLocal(); break;
    case WindowKind::RemoteBrowser: made = registry_.NewRemote(); break;
    case WindowKind::StatusWindow: made = registry_.NewStatus(); break;
    case WindowKind::Organizer: made = registry_.NewOrganizer(); break;
  }
  if (!made)
    statusBar()->showMessage(QString("No further window of this kind can be opened: %1 is the most.").arg(shell::WindowRegistry::kMaxWindows),
                             8000);
  SyncWindows();
  if (ChildFrame* f = made ? Frame(kind, [&] {
        switch (kind) {
          case WindowKind::LocalBrowser: return registry_.LocalBrowserCount();
          case WindowKind::RemoteBrowser: return registry_.RemoteBrowserCount();
          case WindowKind::StatusWindow: return registry_.StatusWindowCount();
          default: return registry_.OrganizerCount();
        }
      }()) : nullptr)
    area_->setActiveSubWindow(f);
  newMenu_->setEnabled(true);
}

void MainForm::MinimizeAll() {
  registry_.MinimizeAll();
  SyncWindows();
}

void MainForm::PanelClick(const QString& key) {
  registry_.PanelClick(key.toStdString());
  // The frame of the window the panel stands for follows the model's new state.
  {
    const std::string k = key.toStdString();
    const int number = std::atoi(k.c_str());
    const std::string upper = host::Upper(k);
    WindowKind kind = WindowKind::Organizer;
    if (upper.find("LOCAL BROWSER") != std::string::npos) kind = WindowKind::LocalBrowser;
    else if (upper.find("REMOTE BROWSER") != std::string::npos) kind = WindowKind::RemoteBrowser;
    else if (upper.find("STATUS WINDOW") != std::string::npos) kind = WindowKind::StatusWindow;
    if (ChildFrame* f = Frame(kind, number)) {
      if (f->Model().State() == WindowState::Minimized) {
        f->MinimizeAndHide();
      } else {
        f->ShowState();
        f->show();
        f->raise();
        area_->setActiveSubWindow(f);
      }
    }
  }
  tasks_->Sync(registry_.Panels());
}

void MainForm::Place(ChildFrame* f, double top, double left, double width, double height) {
  if (!f) return;
  f->Model().SetState(WindowState::Normal);
  f->ShowState();
  f->show();
  LetEventsRun();
  f->setGeometry(ToPixels(this, left), ToPixelsY(this, top), std::max(1, ToPixels(this, width)),
                 std::max(1, ToPixelsY(this, height)));
  area_->setActiveSubWindow(f);
}

void MainForm::Arrange(Arrangement a) {
  // Temporary until the shell's layout controller is in: the start-up arrangement only.
  const double W = ToUnits(this, frameGeometry().width());
  const double H = ToUnitsY(this, frameGeometry().height());
  auto choose = [this](WindowKind kind, int count) -> ChildFrame* {
    for (int n = 1; n <= count; ++n)
      if (ChildFrame* f = Frame(kind, n); f && f->Model().State() == WindowState::Normal) return f;
    return Frame(kind, 1);
  };
  if (a == Arrangement::LocalRemoteOrganizer) {
    ChildFrame* l = choose(WindowKind::LocalBrowser, registry_.LocalBrowserCount());
    ChildFrame* r = choose(WindowKind::RemoteBrowser, registry_.RemoteBrowserCount());
    ChildFrame* o = choose(WindowKind::Organizer, registry_.OrganizerCount());
    const double h = (H - 1000) / 2 - 25;
    Place(l, 0, 0, W / 2 - 100, h);
    Place(r, h, 0, W / 2 - 100, h);
    Place(o, 0, W / 2 - 100, W / 2 - 100, H - 1000);
  }
  tasks_->Sync(registry_.Panels());
}

void MainForm::ShowAbout() { gui::ShowAbout(this); }

void MainForm::Load(bool minimized) {
  shell::LoadWithoutWindows();
  if (minimized) showMinimized();
  else showMaximized();
  LetEventsRun();
  receiverTimer_->start(1);
  NewWindow(WindowKind::StatusWindow);
  MinimizeAll();
  NewWindow(WindowKind::LocalBrowser);
  NewWindow(WindowKind::RemoteBrowser);
  NewWindow(WindowKind::Organizer);
  Arrange(Arrangement::LocalRemoteOrganizer);
  setWindowTitle(browse::kTitle);
}

void MainForm::Tick() {
  if (unloaded_) return;
  const int interval = receiver_.Tick();
  if (unloaded_) return;
  SyncWindows();
  receiverTimer_->start(interval);
}

void MainForm::closeEvent(QCloseEvent* e) {
  if (!unloaded_ && !registry_.Closing()) registry_.RequestClose();
  e->accept();
}

void MainForm::CloseSteps() {
  setWindowTitle("Closing...");
  LetEventsRun();
  for (auto& kind : frames_)
    for (auto& f : kind)
      if (f) f->close();
  UnloadStep();
}

void MainForm::UnloadStep() {
  if (unloaded_) return;
  unloaded_ = true;
  receiverTimer_->stop();
  shell::Unload();
  hide();
  if (endProcess) endProcess();
}

}  // namespace qor::gui
