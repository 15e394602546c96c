/*
 * Builds the status window: a list of the computers online above a table of pending files, whose
 * cells PendingRowsModel reads live from the StatusWindowModel and three delegates draw as a
 * progress bar, a state text cut at its end and a push button. Selection flows both ways between
 * the table and model_.selection, and syncing_ stops each direction from echoing back into the
 * other. Two timers drive the model's checker and job following. The file and state columns share
 * the width the other columns leave; this is recomputed after each burst of row changes, on each
 * viewport resize and after the user resizes a column, until the user has resized both of them.
 */
#include "gui/StatusWindowView.h"

#include "gui/AccessibleName.h"
#include "gui/ButtonLabel.h"
#include "host/Clock.h"
#include "gui/LayoutUnits.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace qor::gui {
namespace {

using SW = windows::StatusWindowModel;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Six headers, in the order the SW column constants index them; the last has an empty title.
std::vector<FileRowsModel::Column> PendingColumns() {
  return {{"File"}, {"Progress"}, {"Speed"}, {"Time left"}, {"State"}, {""}};
}

// The button's rectangle within its cell: the cell less a small margin.
QRect ButtonRect(const QStyleOptionViewItem& option) { return option.rect.adjusted(2, 1, -2, -1); }

// A state reads from its start ("Failed: the target folder..."), so a long one is cut at its end,
// while paths in the same table keep their drive and their name.
class StateDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  // The base call fills the option, including the view's own elide mode; overriding it afterwards
  // is what makes this column differ from the ElideMiddle the table sets for every other column.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = Qt::ElideRight;
  }
};

}  // namespace

// The count and cell lambdas read model.Rows() on each call, so rows are never copied here, and
// they capture the StatusWindowModel by reference, so it must outlive this model.
PendingRowsModel::PendingRowsModel(windows::StatusWindowModel& model, QObject* parent)
    : FileRowsModel(
          model.rowEvents, [&model] { return model.Rows().size(); },
          [&model](std::size_t row, int column) -> const std::string& {
            // The column is used directly as an index into the row's cells, so each row must hold
            // a cell for every column.
            return model.Rows()[row].cells[static_cast<std::size_t>(column)];
          },
          PendingColumns(), [](std::size_t) { return false; }, parent),
      model_(model) {}

// The index's row goes through Current first; an invalid index, no result, or a result past the
// end of Rows() all give an empty QVariant rather than reading out of range.
QVariant PendingRowsModel::data(const QModelIndex& index, int role) const {
  const auto now = index.isValid() ? Current(index.row()) : std::nullopt;
  if (!now || *now >= model_.Rows().size()) return {};
  const auto& row = model_.Rows()[*now];
  // An empty variant here is what ProgressDelegate takes as "no bar, plain text".
  if (role == kPercentRole) return row.percent ? QVariant(*row.percent) : QVariant();
  if (role == Qt::DecorationRole && index.column() == SW::kState) {
    // How it ended, at a glance, in the desktop's own icons.
    QStyle* style = QApplication::style();
    switch (row.phase) {
      case SW::Phase::Arrived: return style->standardIcon(QStyle::SP_DialogApplyButton);
      case SW::Phase::Failed: return style->standardIcon(QStyle::SP_MessageBoxWarning);
      // Skipped and Cancelled fall through to the same cancel icon.
      case SW::Phase::Skipped:
      case SW::Phase::Cancelled: return style->standardIcon(QStyle::SP_DialogCancelButton);
      // On its way: every state has its icon, so the texts line up.
      default: return style->standardIcon(QStyle::SP_ArrowRight);
    }
  }
  // Right alignment keeps the numbers of speed and time left lined up at their units.
  if (role == Qt::TextAlignmentRole && (index.column() == SW::kSpeed || index.column() == SW::kTimeLeft))
    return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  // Display text, tooltips and all other roles come from FileRowsModel.
  return FileRowsModel::data(index, role);
}

// Without a percent the cell is painted as an ordinary item, text included.
void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QVariant percent = index.data(PendingRowsModel::kPercentRole);
  if (!percent.isValid()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The copy is filled from the index and its text removed, so the background primitive paints the
  // selection and nothing shows through under the bar.
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  cell.text.clear();
  // The cell's own background (selection) first, then the bar over it.
  QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, option.widget);
  QStyleOptionProgressBar bar;
  bar.rect = option.rect.adjusted(2, 2, -2, -2);
  bar.minimum = 0;
  bar.maximum = 100;
  // A percent of 37 gives progress 37 and the caption "37 %", drawn centred on a bar that runs
  // from 0 to 100.
  bar.progress = percent.toInt();
  bar.text = QString::number(bar.progress) + " %";
  bar.textVisible = true;
  bar.textAlignment = Qt::AlignCenter;
  // The cell's state (selected, focused) is kept and Horizontal added, so styles that need an
  // orientation draw the bar lying down.
  bar.state = option.state | QStyle::State_Horizontal;
  bar.palette = option.palette;
  bar.fontMetrics = option.fontMetrics;
  style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
}

// The background is always painted, so an empty cell still shows its row's selection; the button
// appears only when the cell has a caption.
void ButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QString text = index.data(Qt::DisplayRole).toString();
  QStyleOptionViewItem cell = option;
  initStyleOption(&cell, index);
  cell.text.clear();
  QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, option.widget);
  if (text.isEmpty()) return;
  QStyleOptionButton button;
  button.rect = ButtonRect(option);
  button.text = text;
  // The button looks sunken only while pressed_ holds this index, that is between a left press on
  // it and the release.
  button.state = QStyle::State_Enabled | (pressed_ == index ? QStyle::State_Sunken : QStyle::State_Raised);
  button.palette = option.palette;
  button.fontMetrics = option.fontMetrics;
  style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

// An empty caption is measured as "Retry", which lets the constructor size the button column from
// an empty index. The added 4 by 2 pixels give back what ButtonRect takes off: 2 on each side
// across and 1 at top and bottom.
QSize ButtonDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QString text = index.data(Qt::DisplayRole).toString();
  QStyleOptionButton button;
  button.text = text.isEmpty() ? QStringLiteral("Retry") : text;
  button.fontMetrics = option.fontMetrics;
  QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  const QSize content = option.fontMetrics.size(Qt::TextShowMnemonic, button.text);
  return style->sizeFromContents(QStyle::CT_PushButton, &button, content, option.widget) + QSize(4, 2);
}

// Cells without a caption, and any event other than a press or a release, get the base behaviour.
bool ButtonDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) {
  if (index.data(Qt::DisplayRole).toString().isEmpty()) return QStyledItemDelegate::editorEvent(event, model, option, index);
  if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
    return QStyledItemDelegate::editorEvent(event, model, option, index);
  auto* mouse = static_cast<QMouseEvent*>(event);
  // Both the event position and option.rect are in viewport coordinates, so they compare directly.
  const bool inside = ButtonRect(option).contains(mouse->position().toPoint());
  if (event->type() == QEvent::MouseButtonPress) {
    // Only a left press on the button is remembered; any other press clears pressed_. The return
    // value tells the view whether the event was taken.
    pressed_ = inside && mouse->button() == Qt::LeftButton ? QPersistentModelIndex(index) : QPersistentModelIndex();
    return inside;
  }
  // A click needs the release to be on the button of the same index that was pressed, with the
  // left button; pressed_ is cleared either way, so the next paint shows the button raised.
  const bool click = inside && pressed_ == index && mouse->button() == Qt::LeftButton;
  pressed_ = QPersistentModelIndex();
  // The callback gets the view's row number.
  if (click && clicked) clicked(index.row());
  return inside;
}

StatusWindowView::StatusWindowView(windows::StatusWindowModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
  setWindowTitle("Status");
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(ToPixels(this, 120), ToPixels(this, 120), ToPixels(this, 120), ToPixels(this, 120));
  box->setSpacing(ToPixels(this, 45));

  nodes_ = new QListWidget(this);
  // Room for four computers; the files on their way get the rest.
  nodes_->setFixedHeight(ToPixelsY(this, 1150));
  refresh_ = new ButtonLabel("Refresh", this);

  rows_ = new PendingRowsModel(model_, this);
  pending_ = new QTableView(this);
  pending_->setModel(rows_);
  pending_->setSelectionBehavior(QAbstractItemView::SelectRows);
  pending_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  pending_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  pending_->setShowGrid(false);
  pending_->setWordWrap(false);
  pending_->setTextElideMode(Qt::ElideMiddle);  // a long path keeps its drive and its name
  pending_->verticalHeader()->hide();
  // The delegates are parented to the table, which owns and deletes them.
  pending_->setItemDelegateForColumn(SW::kProgress, new ProgressDelegate(pending_));
  retry_ = new ButtonDelegate(pending_);
  pending_->setItemDelegateForColumn(SW::kAction, retry_);
  pending_->setItemDelegateForColumn(SW::kState, new StateDelegate(pending_));
  pending_->setMinimumSize(ToPixels(this, 13200), ToPixelsY(this, 2700));
  auto* header = pending_->horizontalHeader();
  // Every column is the user's to resize; paths and failure reasons, the long texts, share the
  // width the others leave (ShareSpareWidth) until the user resizes one of them.
  header->setSectionResizeMode(QHeaderView::Interactive);
  // Without a stretching last section, only ShareSpareWidth sets the widths of the long columns.
  header->setStretchLastSection(false);
  header->setHighlightSections(false);
  const QFontMetrics fm(pending_->font());
  const int pad = ToPixels(this, 240);
  // Room for what each column holds at its widest, in the table's own font.
  pending_->setColumnWidth(SW::kProgress, fm.horizontalAdvance("100 %") + ToPixels(this, 900));
  pending_->setColumnWidth(SW::kSpeed, fm.horizontalAdvance("1023 MB/s") + pad);
  pending_->setColumnWidth(SW::kTimeLeft, fm.horizontalAdvance("59 min 59 s") + pad);
  // A failure's reason may be longer; its tooltip shows it whole.
  stateWidth_ = fm.horizontalAdvance("Waiting for the transfer service") + 2 * pad;
  // stateWidth_ is kept as the state column's usual room, which ShareSpareWidth uses as its share
  // and its floor.
  pending_->setColumnWidth(SW::kState, stateWidth_);
  // With an empty index, sizeHint measures a "Retry" button.
  pending_->setColumnWidth(SW::kAction, retry_->sizeHint(QStyleOptionViewItem(), QModelIndex()).width() + pad / 2);
  // Rows are at least 22 pixels high, even with a small font.
  pending_->verticalHeader()->setDefaultSectionSize(std::max(fm.height() + ToPixelsY(this, 120), 22));

  retryAll_ = new ButtonLabel("Retry all failed", this);
  cancel_ = new ButtonLabel("Cancel", this);
  drop_ = new ButtonLabel("Drop file", this);

  auto* online = new QLabel("Computers online:", this);
  NameAfter(online, nodes_);
  auto* monitor = new QLabel("Monitor progress for file:", this);
  NameAfter(monitor, pending_);
  setTabOrder(nodes_, refresh_);
  setTabOrder(refresh_, pending_);
  setTabOrder(pending_, retryAll_);
  setTabOrder(retryAll_, cancel_);
  setTabOrder(cancel_, drop_);
  box->addWidget(online);
  box->addWidget(nodes_);
  auto* refreshRow = new QHBoxLayout;
  refreshRow->addStretch(1);
  refreshRow->addWidget(refresh_);
  box->addLayout(refreshRow);
  box->addWidget(monitor);
  box->addWidget(pending_, 1);
  auto* actions = new QHBoxLayout;
  actions->setSpacing(ToPixels(this, 90));
  actions->addWidget(retryAll_);
  actions->addWidget(cancel_);
  actions->addStretch(1);
  actions->addWidget(drop_);
  box->addLayout(actions);
  // All four buttons get the same minimum width.
  for (ButtonLabel* b : {refresh_, retryAll_, cancel_, drop_}) b->setMinimumWidth(ToPixels(this, 1215));

  connect(refresh_, &ButtonLabel::clicked, this, [this] { model_.RefreshNodes(); });
  connect(drop_, &ButtonLabel::clicked, this, [this] { model_.DropPendingFile(); });
  // The enabled state is checked again at the click before the model acts on the selection.
  connect(retryAll_, &ButtonLabel::clicked, this, [this] {
    if (retryAll_->isEnabled()) model_.RetrySelected();
  });
  connect(cancel_, &ButtonLabel::clicked, this, [this] {
    if (cancel_->isEnabled()) model_.CancelSelected();
  });
  // The row is checked against the current Rows(), which may have changed since the paint, and the
  // retry goes by the row's key rather than its position.
  retry_->clicked = [this](int row) {
    if (row >= 0 && static_cast<std::size_t>(row) < model_.Rows().size()) model_.Retry(model_.Rows()[static_cast<std::size_t>(row)].key);
  };
  // Table to model: the selected rows are collected, then syncing_ is held while the model takes
  // them, so the ShowSelection its changed signal triggers returns early.
  connect(pending_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (syncing_) return;
    std::vector<std::size_t> rows;
    for (const QModelIndex& i : pending_->selectionModel()->selectedRows()) rows.push_back(static_cast<std::size_t>(i.row()));
    QScopedValueRollback<bool> guard(syncing_, true);
    model_.selection.SelectRows(rows);
  });

  // The model's schedule, as a window without a view keeps it (kelodesk --serve).
  checker_ = new QTimer(this);
  checker_->setInterval(SW::kCheckerIntervalMs);
  // The checker hands the model the current epoch time in milliseconds on each tick.
  connect(checker_, &QTimer::timeout, this, [this] { model_.CheckerTick(host::EpochMilliseconds()); });
  checker_->start();
  follower_ = new QTimer(this);
  follower_->setInterval(SW::kFollowIntervalMs);
  connect(follower_, &QTimer::timeout, this, [this] { model_.FollowJobs(); });
  follower_->start();

  // Viewport resizes reach eventFilter, which reshares the width.
  pending_->viewport()->installEventFilter(this);
  // The long texts' room follows what the rows hold, once per burst of changes.
  for (auto* signal : {&model_.rowEvents.changed, &model_.rowEvents.removed, &model_.rowEvents.inserted})
    connections_.Add(*signal, [this](std::size_t, std::size_t) { ShareSoon(); });
  connections_.Add(model_.rowEvents.reset, [this] { ShareSoon(); });
  // Only resizes that ShareSpareWidth did not make are counted as the user's. Resizing any column,
  // not only the long ones, changes the room left, so the width is shared again.
  connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int) {
    if (sharing_) return;
    userSized_.insert(column);
    ShareSpareWidth();
  });

  connections_.Add(model_.contentChanged, [this] { Refresh(); });
  connections_.Add(model_.selection.changed, [this] {
    ShowSelection();
    EnableActions();
  });
  // Rows that change may become retryable or end; the buttons follow.
  for (auto* signal : {&model_.rowEvents.changed, &model_.rowEvents.removed, &model_.rowEvents.inserted})
    connections_.Add(*signal, [this](std::size_t, std::size_t) { EnableActions(); });
  // Fills the computer list and sets the buttons' enabled state before any model signal arrives.
  Refresh();
  EnableActions();
}

StatusWindowView::~StatusWindowView() = default;

bool StatusWindowView::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::Resize && watched == pending_->viewport()) ShareSpareWidth();
  // The event is only observed, never consumed.
  return QWidget::eventFilter(watched, e);
}

// Coalesces a burst of row signals into one ShareSpareWidth: the first sets sharePending_ and
// queues a zero-delay call, and the rest return until that call has run.
void StatusWindowView::ShareSoon() {
  if (sharePending_) return;
  sharePending_ = true;
  QTimer::singleShot(0, this, [this] {
    sharePending_ = false;
    ShareSpareWidth();
  });
}

// Example, with neither long column resized: spare 600, fileNeed 300, stateWidth_ 200 and
// stateNeed 250 give f = max(300, 600 - 250) = 350 and the state column 250. With spare 400, 300 +
// 200 exceeds it, so f = 400 * 300 / 500 = 240 and the state column gets 160, each subject to the
// floor least.
void StatusWindowView::ShareSpareWidth() {
  // A long column is still shared only while the user has not resized it.
  const bool file = !userSized_.count(SW::kFile), state = !userSized_.count(SW::kState);
  // Once the user has resized both long columns, their widths are left alone.
  if (!file && !state) return;
  int others = 0;
  for (int c = 0; c < SW::kColumnCount; ++c)
    if ((c != SW::kFile || !file) && (c != SW::kState || !state)) others += pending_->columnWidth(c);
  const int spare = pending_->viewport()->width() - others;
  // The floor below which neither long column is made.
  const int least = pending_->horizontalHeader()->fontMetrics().horizontalAdvance("Monitor progress") + 8;
  // Holding sharing_ keeps the sectionResized handler from taking these widths for the user's.
  QScopedValueRollback<bool> guard(sharing_, true);
  if (file && state) {
    // The paths first, whole, then the states: a failure's reason may be longer than the room
    // left, and then it is cut at its end (its tooltip shows it whole). When there is not even
    // room for the usual states, each gets its share.
    QAbstractItemView* v = pending_;
    const int fileNeed = std::max(least, v->sizeHintForColumn(SW::kFile));
    const int stateNeed = std::max(stateWidth_, v->sizeHintForColumn(SW::kState));
    int f = std::max(fileNeed, spare - stateNeed);
    if (fileNeed + stateWidth_ > spare)
      f = std::max(least, static_cast<int>(1.0 * spare * fileNeed / (fileNeed + stateWidth_)));
    pending_->setColumnWidth(SW::kFile, f);
    pending_->setColumnWidth(SW::kState, std::max(least, spare - f));
  } else {
    // With only one long column still free, it takes all the spare room, down to the floor.
    pending_->setColumnWidth(file ? SW::kFile : SW::kState, std::max(least, spare));
  }
}

// Model to table: when the change came from the table, syncing_ is already set and nothing is
// done; otherwise the table's selection is replaced by the model's rows, and the guard keeps the
// table's selectionChanged from pushing it back.
void StatusWindowView::ShowSelection() {
  if (syncing_) return;
  QScopedValueRollback<bool> guard(syncing_, true);
  QItemSelection chosen;
  for (std::size_t r : model_.selection.Rows()) {
    const QModelIndex i = rows_->index(static_cast<int>(r), 0);
    chosen.select(i, i);
  }
  pending_->selectionModel()->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Retry all and Cancel follow what the selected rows allow; Drop needs any selection.
void StatusWindowView::EnableActions() {
  retryAll_->setEnabled(model_.AnySelectedRetryable());
  cancel_->setEnabled(model_.AnySelectedCancellable());
  drop_->setEnabled(!model_.selection.Empty());
}

// The list is rebuilt only when a name or the count differs, so an unchanged list keeps its
// current item and its scroll position.
void StatusWindowView::Refresh() {
  const auto& nodes = model_.Nodes();
  bool same = nodes_->count() == static_cast<int>(nodes.size());
  for (int i = 0; same && i < nodes_->count(); ++i) same = nodes_->item(i)->text() == Q(nodes[static_cast<std::size_t>(i)]);
  if (!same) {
    nodes_->clear();
    for (const auto& n : nodes) nodes_->addItem(Q(n));
  }
}

}  // namespace qor::gui
