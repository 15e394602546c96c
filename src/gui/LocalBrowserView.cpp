#include "gui/LocalBrowserView.h"

#include "gui/ButtonLabel.h"
#include "gui/FileRowsModel.h"
#include "gui/LayoutUnits.h"
#include "gui/RowListView.h"
#include "host/Prefix.h"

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

namespace qor::gui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Sets a combo box's entries only when they differ, so that typing and selection survive.
void SyncItems(QComboBox* box, const std::vector<std::string>& entries) {
  bool same = box->count() == static_cast<int>(entries.size());
  for (int i = 0; same && i < box->count(); ++i) same = box->itemText(i) == Q(entries[static_cast<std::size_t>(i)]);
  if (same) return;
  const QString text = box->currentText();
  box->clear();
  for (const auto& e : entries) box->addItem(Q(e));
  if (box->isEditable()) box->setEditText(text);
}

}  // namespace

LocalBrowserView::LocalBrowserView(windows::LocalBrowserModel& model, windows::Question& question,
                                   windows::FileOpener& opener, QWidget* parent)
    : QWidget(parent), model_(model), question_(question), opener_(opener) {
  setWindowTitle("Local browser");
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(ToPixels(this, 60), ToPixels(this, 60), ToPixels(this, 100), ToPixels(this, 100));
  grid->setHorizontalSpacing(ToPixels(this, 105));
  grid->setVerticalSpacing(2);

  forUser_ = new QComboBox(this);
  forUser_->setEditable(true);
  forUser_->setInsertPolicy(QComboBox::NoInsert);
  drives_ = new QComboBox(this);
  dirs_ = new QListWidget(this);
  dirs_->setUniformItemSizes(true);
  const int small = style()->pixelMetric(QStyle::PM_SmallIconSize);
  dirs_->setIconSize(QSize(small, small));
  rows_ = new FileRowsModel(model_.rowEvents, [this] { return model_.Rows().size(); },
                            [this](std::size_t i) -> const browse::FileRow& { return model_.Rows()[i]; }, this);
  list_ = new RowListView(rows_, this);
  changeView_ = new ButtonLabel("Change view", this);
  delete_ = new ButtonLabel("Delete", this);

  auto* forUserLabel = new QLabel("For user:", this);
  forUserLabel->setBuddy(forUser_);
  auto* driveLabel = new QLabel("Drive:", this);
  driveLabel->setBuddy(drives_);
  auto* dirLabel = new QLabel("Directory:", this);
  dirLabel->setBuddy(dirs_);
  auto* filesLabel = new QLabel("Files:", this);
  filesLabel->setBuddy(list_);

  auto* strip = new QHBoxLayout;
  strip->setSpacing(0);
  strip->addWidget(filesLabel);
  strip->addStretch(1);
  changeView_->setMinimumWidth(ToPixels(this, 1695));
  delete_->setMinimumWidth(ToPixels(this, 1215));
  strip->addWidget(changeView_);
  strip->addWidget(delete_);

  const int left = ToPixels(this, 2535);
  for (QWidget* w : {static_cast<QWidget*>(forUser_), static_cast<QWidget*>(drives_), static_cast<QWidget*>(dirs_)})
    w->setFixedWidth(left);
  grid->addWidget(forUserLabel, 0, 0);
  grid->addWidget(forUser_, 1, 0);
  grid->addItem(new QSpacerItem(0, ToPixels(this, 120)), 2, 0);
  grid->addWidget(driveLabel, 3, 0);
  grid->addWidget(drives_, 4, 0);
  grid->addItem(new QSpacerItem(0, ToPixels(this, 120)), 5, 0);
  grid->addWidget(dirLabel, 6, 0);
  grid->addWidget(dirs_, 7, 0);
  grid->addLayout(strip, 0, 1);
  grid->addWidget(list_, 1, 1, 7, 1);
  grid->setRowStretch(7, 1);
  grid->setColumnStretch(1, 1);
  mainArea_ = {drives_, dirs_, list_, changeView_, delete_, driveLabel, dirLabel, filesLabel};
  list_->SetColumnWidths({ToPixels(this, 2300), ToPixels(this, 1250), ToPixels(this, 1250)});
  list_->SetWaiting(true);  // this list's background is the grey-text colour throughout

  setTabOrder(forUser_, drives_);
  setTabOrder(drives_, dirs_);
  setTabOrder(dirs_, list_->Table());

  connect(forUser_, &QComboBox::editTextChanged, this, [this](const QString& t) {
    if (!refreshing_) model_.SetForUserText(t.toStdString());
  });
  connect(drives_, &QComboBox::activated, this, [this](int i) {
    const QString e = drives_->itemText(i);
    if (!e.isEmpty()) model_.ChooseDrive(e[0].toLatin1());
  });
  connect(dirs_, &QListWidget::itemActivated, this, &LocalBrowserView::OpenDirectoryItem);
  connect(list_, &RowListView::rowActivated, this, [this](std::size_t row) { model_.OpenRow(row, opener_); });
  connect(changeView_, &ButtonLabel::clicked, this, &LocalBrowserView::ChangeView);
  connect(delete_, &ButtonLabel::clicked, this, &LocalBrowserView::Delete);

  // Keys of the lists only, so that typing in a box keeps Backspace, Delete and Ctrl+A.
  auto shortcut = [this](const QKeySequence& k, auto f) {
    for (QWidget* w : {static_cast<QWidget*>(list_->Table()), static_cast<QWidget*>(list_->Icons()),
                       static_cast<QWidget*>(dirs_)}) {
      auto* s = new QShortcut(k, w, f);
      s->setContext(Qt::WidgetShortcut);
    }
  };
  shortcut(QKeySequence::Delete, [this] { if (delete_->isEnabled()) Delete(); });
  shortcut(QKeySequence::Refresh, [this] { model_.Relist(); });
  shortcut(QKeySequence(Qt::Key_Backspace), [this] { if (dirs_->isEnabled()) GoUp(); });
  shortcut(QKeySequence::SelectAll, [this] { list_->SelectAll(); });

  connect(list_, &RowListView::selectionChanged, this, [this] {
    const auto rows = list_->SelectedRows();
    model_.SetSelected(std::vector<std::size_t>(rows.begin(), rows.end()));
  });
  connections_.Add(model_.contentChanged, [this] { Refresh(); });
  connections_.Add(model_.waitingChanged, [this] { Refresh(); });
  Refresh();
}

LocalBrowserView::~LocalBrowserView() = default;

void LocalBrowserView::Refresh() {
  QScopedValueRollback<bool> guard(refreshing_, true);
  SyncItems(forUser_, model_.ForUserChoices());
  if (forUser_->currentText() != Q(model_.ForUserText())) forUser_->setEditText(Q(model_.ForUserText()));
  const bool enabled = model_.MainAreaEnabled();
  for (QWidget* w : mainArea_) w->setEnabled(enabled);

  SyncItems(drives_, model_.DriveEntries());
  for (int i = 0; i < drives_->count(); ++i) {
    const QString e = drives_->itemText(i);
    if (!e.isEmpty() && e[0].toUpper().toLatin1() == model_.CurrentDrive()) drives_->setCurrentIndex(i);
  }
  RefreshDirectories();
  list_->SetMode(model_.View());
}

// The directory tree as a drive's directory box shows it: the path's folders from the root
// down, open, then the current directory's subdirectories one level deeper.
void LocalBrowserView::RefreshDirectories() {
  const std::string& path = model_.DirPath();
  if (path == shownDir_ && dirs_->count() > 0) return;
  shownDir_ = path;
  dirs_->clear();
  if (path.size() < 3) return;
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirIcon);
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
    if (j == std::string::npos) j = path.size();
    soFar = path.substr(0, j);
    current = add(open, Q(path.substr(i, j - i)), soFar, ++depth);
    i = j + 1;
  }
  const auto& names = model_.SubdirectoryNames();
  const auto& paths = model_.SubdirectoryPaths();
  for (std::size_t k = 0; k < names.size() && k < paths.size(); ++k) add(closed, Q(names[k]), paths[k], depth + 1);
  dirs_->setCurrentItem(current);
}

void LocalBrowserView::OpenDirectoryItem(QListWidgetItem* item) {
  if (item) model_.ChangeDirectory(item->data(Qt::UserRole).toString().toStdString());
}

void LocalBrowserView::GoUp() { model_.ChangeDirectory(".."); }

void LocalBrowserView::ChangeView() {
  model_.ChangeView();
  list_->FocusList();
}

void LocalBrowserView::Delete() {
  list_->FocusList();
  const auto rows = list_->SelectedRows();
  model_.SetSelected(std::vector<std::size_t>(rows.begin(), rows.end()));
  model_.DeleteSelected(question_);
}

}  // namespace qor::gui
