/*
 * Builds the remote browser window on BrowserFrame, with rows from BrowserRows(model). It adds
 * node and drive boxes, a path line, a directory list and a notice below the file list. User
 * actions go to RemoteBrowserModel. Refresh runs at construction and on contentChanged and
 * waitingChanged, and rewrites every control from the model. The model's own selection is pushed
 * into the list on selection.changed, and the list's selection goes back to the model. SetWaiting
 * greys a control's background while the model waits for its answer. AddFileCommands is a separate
 * call that wires the file-work and drop controllers into the context menus.
 */
#include "gui/RemoteBrowserView.h"

#include "windows/DropController.h"
#include "windows/FileWork.h"

#include "gui/ButtonLabel.h"
#include "gui/FileRowsModel.h"
#include "gui/LayoutUnits.h"
#include "gui/RowListView.h"
#include "gui/ThemeIcons.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QStyle>
#include <QTableView>

namespace qor::gui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

RemoteBrowserView::RemoteBrowserView(windows::RemoteBrowserModel& model, windows::Question& question, QWidget* parent)
    : BrowserFrame(BrowserRows(model), "Delete", parent), model_(model), question_(question) {
  setWindowTitle("Remote browser");
  nodes_ = new QComboBox(this);
  drives_ = new QComboBox(this);
  path_ = new QLineEdit(this);
  dirs_ = new QListWidget(this);
  dirs_->setUniformItemSizes(true);
  // Directory entries use the style's small icon size.
  const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
  dirs_->setIconSize(QSize(small, small));
  AddBox("Browse on:", nodes_);
  AddBox("Drive:", drives_);
  AddBox("Directory:", path_);
  AddLeft(dirs_, 1);
  // No label of its own: it lists what the directory above holds.
  dirs_->setAccessibleName("Directories");
  // The list and the two buttons come from BrowserFrame and are kept here for the handlers below.
  list_ = List();
  notice_ = new QLabel(this);
  notice_->setWordWrap(true);
  notice_->setTextFormat(Qt::PlainText);
  notice_->setAccessibleName("Notice");
  notice_->hide();
  AddBelowList(notice_);
  changeView_ = ChangeViewButton();
  delete_ = ActionButton();
  // Column 0, the names, takes the width the other columns leave.
  list_->FitColumns(0, kBrowserColumnSamples);
  SetTabChain({nodes_, drives_, path_, dirs_});

  // The filter on the path line turns Enter into PressEnter; see eventFilter.
  path_->installEventFilter(this);
  connect(nodes_, &QComboBox::activated, this, [this](int i) { model_.ChooseNode(nodes_->itemText(i).toStdString()); });
  connect(drives_, &QComboBox::activated, this, [this](int i) {
    // An activation with no item (-1) is not passed to the model.
    if (i >= 0) model_.SelectDrive(static_cast<std::size_t>(i));
  });
  connect(path_, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (refreshing_) return;
    // The cursor is saved before the model call: if that call leads to a refresh that rewrites the
    // text, the cursor is put back, clamped to the new length. For example, a cursor at 7 in text
    // that ends up 5 long lands at 5.
    const int cursor = path_->cursorPosition();
    model_.SetPathText(t.toStdString());
    path_->setCursorPosition(std::min(cursor, static_cast<int>(path_->text().size())));
  });
  // The items are filled in the model's Directories() order, so an item's row is its entry index.
  connect(dirs_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { model_.OpenDirectoryEntry(static_cast<std::size_t>(dirs_->row(item))); });
  // File rows cannot be opened from this window, so activating one only beeps.
  connect(list_, &RowListView::rowActivated, this, [] { QApplication::beep(); });
  connect(changeView_, &ButtonLabel::clicked, this, &RemoteBrowserView::ChangeView);
  connect(delete_, &ButtonLabel::clicked, this, &RemoteBrowserView::Delete);

  // Keys of the lists only, so that typing in a box keeps Backspace, Delete and Ctrl+A.
  AddListKey(QKeySequence::Delete, [this] { Delete(); }, {dirs_});
  AddListKey(QKeySequence::Refresh, [this] { model_.Refresh(); }, {dirs_});
  // Backspace opens the ".." entry wherever it is in the list; with no ".." entry it does nothing.
  AddListKey(
      QKeySequence(Qt::Key_Backspace),
      [this] {
        const auto& entries = model_.Directories();
        for (std::size_t i = 0; i < entries.size(); ++i)
          if (entries[i] == "..") return model_.OpenDirectoryEntry(i);
      },
      {dirs_});
  AddListKey(QKeySequence::SelectAll, [this] { list_->SelectAll(); }, {dirs_});

  // The list's selection is sent to the model.
  connect(list_, &RowListView::selectionChanged, this, [this] {
    const auto rows = list_->SelectedRows();
    model_.SetSelected(std::vector<std::size_t>(rows.begin(), rows.end()));
  });
  // The model's selection is sent back to the list. SelectRows returns early when the rows are
  // already selected, so this does not loop with the handler above.
  connections_.Add(model_.selection.changed, [this] { list_->SelectRows(model_.selection.Rows()); });
  connections_.Add(model_.contentChanged, [this] { Refresh(); });
  connections_.Add(model_.waitingChanged, [this] { Refresh(); });
  Refresh();
}

RemoteBrowserView::~RemoteBrowserView() = default;

// Each command reaches the model through the given controllers; syncSelection pushes the list's
// selection into the model first. When renaming a directory with no current row (-1), SIZE_MAX is
// passed instead of a row.
void RemoteBrowserView::AddFileCommands(windows::FileWorkController& work, windows::DropController& drops) {
  BrowserFrame::AddFileCommands(
      dirs_, {.syncSelection =
                  [this] {
                    const auto rows = list_->SelectedRows();
                    model_.SetSelected(std::vector<std::size_t>(rows.begin(), rows.end()));
                  },
              .newFolder = [this, &work] { work.NewFolder(model_); },
              .renameFile = [this, &work] { work.Rename(model_); },
              .cut = [this, &drops] { drops.Cut(windows::DragEntries(model_)); },
              .paste = [this, &drops] { drops.PasteOnRemote(model_); },
              .renameDirectory = [this, &work] {
        const int row = dirs_->currentRow();
        work.Rename(model_, row < 0 ? std::optional<std::size_t>(SIZE_MAX) : std::optional<std::size_t>(row));
      }});
}

bool RemoteBrowserView::eventFilter(QObject* watched, QEvent* e) {
  // Only Enter and Return in the path line are handled; other keys reach the line edit.
  if (watched == path_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      model_.PressEnter();
      return true;  // consumed: it reaches nothing else
    }
  }
  // All other events continue to the watched object.
  return QWidget::eventFilter(watched, e);
}

// Both the Base and Button roles take the window's disabled text color while waiting, which greys
// edit fields and combo boxes alike. When the wait ends, they take the window's active colors
// again.
void RemoteBrowserView::SetWaiting(QWidget* w, bool waiting) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, waiting ? palette().color(QPalette::Disabled, QPalette::Text)
                                     : palette().color(QPalette::Active, QPalette::Base));
  p.setColor(QPalette::Button, waiting ? palette().color(QPalette::Disabled, QPalette::Text)
                                       : palette().color(QPalette::Active, QPalette::Button));
  w->setPalette(p);
}

void RemoteBrowserView::Refresh() {
  QScopedValueRollback<bool> guard(refreshing_, true);
  SyncItems(nodes_, model_.NodeChoices());
  nodes_->setCurrentIndex(nodes_->findText(Q(model_.NodesText()), Qt::MatchFixedString));
  SyncItems(drives_, model_.Drives());
  const auto sel = model_.SelectedDrive();
  // No selected drive gives -1, which clears the box.
  drives_->setCurrentIndex(sel ? static_cast<int>(*sel) : -1);
  if (path_->text() != Q(model_.PathText())) path_->setText(Q(model_.PathText()));
  const auto& entries = model_.Directories();
  // The directory items are rebuilt only when their texts differ from the model's entries, in
  // count or in order, so an unchanged list keeps its current item and scroll position.
  bool same = dirs_->count() == static_cast<int>(entries.size());
  for (int i = 0; same && i < dirs_->count(); ++i) same = dirs_->item(i)->text() == Q(entries[static_cast<std::size_t>(i)]);
  if (!same) {
    dirs_->clear();
    const QIcon folder = StandardIcon(QStyle::SP_DirIcon);
    for (const auto& e : entries) new QListWidgetItem(folder, Q(e), dirs_);
  }
  SetWaiting(drives_, model_.DrivesWaiting());
  SetWaiting(dirs_, model_.DirectoriesWaiting());
  SetWaiting(path_, model_.PathWaiting());
  // The file list greys its views itself; see RowListView::SetWaiting.
  list_->SetWaiting(model_.RowsWaiting());
  list_->SetMode(model_.View());
  const QString notice = Q(model_.Notice());
  if (notice_->text() != notice) notice_->setText(notice);
  // The notice is hidden while its text is empty.
  notice_->setVisible(!notice.isEmpty());
}

void RemoteBrowserView::ChangeView() {
  model_.ChangeView();
  list_->FocusList();
}

// Focus goes to the list and its selection is sent to the model before deleting, so the rows shown
// as selected are the ones deleted.
void RemoteBrowserView::Delete() {
  list_->FocusList();
  const auto rows = list_->SelectedRows();
  model_.SetSelected(std::vector<std::size_t>(rows.begin(), rows.end()));
  model_.DeleteSelected(question_);
}

}  // namespace qor::gui
