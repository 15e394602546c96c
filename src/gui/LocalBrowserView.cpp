/*
 * Shows a LocalBrowserModel in a browser frame with a user box, a drive box, a directory list and
 * the file list. Widget signals and list keys call into the model. The model's content, waiting
 * and selection signals lead back to Refresh or to reselecting rows, and refreshing_ keeps
 * Refresh's own widget updates from being sent back as user edits. A zero-interval single-shot
 * timer drives the model's stepwise listing; it is switched on in the constructor and off in the
 * destructor.
 */
#include "gui/LocalBrowserView.h"

#include "gui/ButtonLabel.h"
#include "gui/EditableBox.h"
#include "gui/FileRowsModel.h"
#include "gui/LayoutUnits.h"
#include "gui/RowListView.h"
#include "gui/ThemeIcons.h"
#include "host/Prefix.h"
#include "windows/DropController.h"
#include "windows/FileWork.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStyle>
#include <QTableView>
#include <QTimer>

namespace qor::gui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

LocalBrowserView::LocalBrowserView(windows::LocalBrowserModel& model, windows::Question& question,
                                   windows::FileOpener& opener, QWidget* parent)
    : BrowserFrame(BrowserRows(model), "Delete", parent), model_(model), question_(question), opener_(opener) {
  setWindowTitle("Local browser");
  forUser_ = NewEditableBox(this);
  drives_ = new QComboBox(this);
  dirs_ = new QListWidget(this);
  // Every row has the same height, so Qt need not measure each item.
  dirs_->setUniformItemSizes(true);
  const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
  dirs_->setIconSize(QSize(small, small));
  AddBox("For user:", forUser_);
  QLabel* driveLabel = AddBox("Drive:", drives_);
  QLabel* dirLabel = AddBox("Directory:", dirs_, 1);
  // These widgets are enabled and disabled together by Refresh, following MainAreaEnabled.
  mainArea_ = {drives_, dirs_, List(), driveLabel, dirLabel};
  mainArea_ += Decorations();
  List()->FitColumns(0, kBrowserColumnSamples);
  SetTabChain({forUser_, drives_, dirs_});
  delete_ = ActionButton();
  list_ = List();
  changeView_ = ChangeViewButton();

  connect(forUser_, &QComboBox::editTextChanged, this, [this](const QString& t) {
    // setEditText in Refresh emits this signal too; refreshing_ keeps that from being written back
    // to the model.
    if (!refreshing_) model_.SetForUserText(t.toStdString());
  });
  connect(drives_, &QComboBox::activated, this, [this](int i) {
    const QString e = drives_->itemText(i);
    // Only the item's first character is passed; an empty item is ignored.
    if (!e.isEmpty()) model_.ChooseDrive(e[0].toLatin1());
  });
  connect(dirs_, &QListWidget::itemActivated, this, &LocalBrowserView::OpenDirectoryItem);
  connect(list_, &RowListView::rowActivated, this, [this](std::size_t row) { model_.OpenRow(row, opener_); });
  connect(changeView_, &ButtonLabel::clicked, this, &LocalBrowserView::ChangeView);
  connect(delete_, &ButtonLabel::clicked, this, &LocalBrowserView::Delete);

  // Keys of the lists only, so that typing in a box keeps Backspace, Delete and Ctrl+A.
  AddListKey(QKeySequence::Delete, [this] { if (delete_->isEnabled()) Delete(); }, {dirs_});
  AddListKey(QKeySequence::Refresh, [this] { model_.Relist(); }, {dirs_});
  // Backspace goes up a directory only while the directory list is enabled.
  AddListKey(QKeySequence(Qt::Key_Backspace), [this] { if (dirs_->isEnabled()) GoUp(); }, {dirs_});
  AddListKey(QKeySequence::SelectAll, [this] { list_->SelectAll(); }, {dirs_});

  connect(list_, &RowListView::selectionChanged, this, [this] {
    const auto rows = list_->SelectedRows();
    // The list's selection is pushed to the model as row numbers.
    model_.SetSelected(std::vector<std::size_t>(rows.begin(), rows.end()));
  });
  // A big directory is listed a step at a time between other events.
  listing_ = new QTimer(this);
  listing_->setSingleShot(true);
  listing_->setInterval(0);
  connect(listing_, &QTimer::timeout, this, [this] {
    // Each timeout runs one step and restarts the timer while the model reports more to do.
    // Refresh starts it again when listing resumes.
    if (model_.ContinueListing()) listing_->start();
  });
  model_.ListInSteps(true);
  connections_.Add(model_.selection.changed, [this] { list_->SelectRows(model_.selection.Rows()); });
  connections_.Add(model_.contentChanged, [this] { Refresh(); });
  connections_.Add(model_.waitingChanged, [this] { Refresh(); });
  Refresh();
}

void LocalBrowserView::AddFileCommands(windows::FileWorkController& work, windows::DropController& drops) {
  BrowserFrame::AddFileCommands(
      dirs_, {.syncSelection =
                  [this] {
                    const auto rows = list_->SelectedRows();
                    model_.SetSelected(std::vector<std::size_t>(rows.begin(), rows.end()));
                  },
              .newFolder = [this, &work] { work.NewFolder(model_); },
              .renameFile = [this, &work] { work.Rename(model_); },
              .cut = [this, &drops] { drops.Cut(windows::DragEntries(model_)); },
              .paste = [this, &drops] { drops.PasteOnLocal(model_); },
              .renameDirectory = [this, &work] {
        const QListWidgetItem* item = dirs_->currentItem();
        // The current directory item's full path, or an empty string when no item is current.
        work.Rename(model_, item ? item->data(Qt::UserRole).toString().toStdString() : std::string());
      }});
}

LocalBrowserView::~LocalBrowserView() {
  // The model outlives this view; nothing drives its steps any more.
  model_.ListInSteps(false);
}

void LocalBrowserView::Refresh() {
  QScopedValueRollback<bool> guard(refreshing_, true);
  SyncItems(forUser_, model_.ForUserChoices());
  // Set only when it differs, so an unchanged text is not rewritten under the user's cursor.
  if (forUser_->currentText() != Q(model_.ForUserText())) forUser_->setEditText(Q(model_.ForUserText()));
  const bool enabled = model_.MainAreaEnabled();
  for (QWidget* w : mainArea_) w->setEnabled(enabled);

  SyncItems(drives_, model_.DriveEntries());
  for (int i = 0; i < drives_->count(); ++i) {
    const QString e = drives_->itemText(i);
    // The item whose upper-cased first character equals the current drive becomes current.
    if (!e.isEmpty() && e[0].toUpper().toLatin1() == model_.CurrentDrive()) drives_->setCurrentIndex(i);
  }
  RefreshDirectories();
  list_->SetMode(model_.View());
  list_->SetWaiting(model_.RowsWaiting());
  if (model_.Listing() && !listing_->isActive()) listing_->start();
}

// The directory tree as a drive's directory box shows it: the path's folders from the root
// down, open, then the current directory's subdirectories one level deeper.
void LocalBrowserView::RefreshDirectories() {
  const std::string& path = model_.DirPath();
  // The same directory listed again (F5) may have gained or lost subdirectories.
  if (path == shownDir_ && model_.SubdirectoryPaths() == shownSubdirs_ && dirs_->count() > 0) return;
  shownDir_ = path;
  shownSubdirs_ = model_.SubdirectoryPaths();
  dirs_->clear();
  // A path of fewer than three characters leaves the list empty; otherwise its first three
  // characters are taken as the root.
  if (path.size() < 3) return;
  const QIcon open = StandardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = StandardIcon(QStyle::SP_DirIcon);
  const QString indent = "    ";
  std::string soFar = path.substr(0, 3);
  int depth = 0;
  auto add = [&](const QIcon& icon, const QString& text, const std::string& full, int level) {
    auto* item = new QListWidgetItem(icon, indent.repeated(level) + text, dirs_);
    item->setData(Qt::UserRole, Q(full));
    return item;
  };
  QListWidgetItem* current = add(open, Q(host::Upper(soFar).substr(0, 2) + "\\"), soFar, depth);
  std::size_t i = 3;
  while (i < path.size()) {
    std::size_t j = path.find('\\', i);
    // The last folder has no backslash after it, so it runs to the end of the path.
    if (j == std::string::npos) j = path.size();
    soFar = path.substr(0, j);
    current = add(open, Q(path.substr(i, j - i)), soFar, ++depth);
    i = j + 1;
  }
  const auto& names = model_.SubdirectoryNames();
  const auto& paths = model_.SubdirectoryPaths();
  // Subdirectories go one level deeper, pairing names with paths up to the shorter list.
  for (std::size_t k = 0; k < names.size() && k < paths.size(); ++k) add(closed, Q(names[k]), paths[k], depth + 1);
  dirs_->setCurrentItem(current);
}

void LocalBrowserView::OpenDirectoryItem(QListWidgetItem* item) {
  // The item's UserRole data holds its full path, not the indented text.
  if (item) model_.ChangeDirectory(item->data(Qt::UserRole).toString().toStdString());
}

void LocalBrowserView::GoUp() { model_.ChangeDirectory(".."); }

void LocalBrowserView::ChangeView() {
  model_.ChangeView();
  // Keyboard focus goes back to the file list after the view changes.
  list_->FocusList();
}

void LocalBrowserView::Delete() {
  list_->FocusList();
  const auto rows = list_->SelectedRows();
  // The model is given the list's selection first, so DeleteSelected works on the rows the list
  // shows selected.
  model_.SetSelected(std::vector<std::size_t>(rows.begin(), rows.end()));
  model_.DeleteSelected(question_);
}

}  // namespace qor::gui
