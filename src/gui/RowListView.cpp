/*
 * A stacked widget showing one source model through a sorting proxy in two views. The report table
 * is made at construction and the icon list on first use, and the two share one selection model,
 * so the selection survives a mode switch. Every row handed out or taken in is a source row,
 * mapped through the proxy. Drags and drops from both views go to the owner's dragData and dropped
 * callbacks, as copies only. FitColumns sizes the table's columns from headers, sample text and
 * the first kFitRows rows. It leaves columns the user resized alone and gives the stretch column
 * the rest of the viewport. Refits are gathered into one zero-delay timer call.
 */
#include "gui/RowListView.h"

#include "gui/DragAndDrop.h"
#include "gui/FileRowsModel.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QScopedValueRollback>
#include <QTableView>
#include <QTimer>

namespace qor::gui {
namespace {

// Rows can be dragged: the view starts a drag only from rows that say so. A row that cannot
// be selected names no file and is not dragged.
class DragProxy : public QSortFilterProxyModel {
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  // A valid, selectable row also becomes draggable; every other index keeps its flags unchanged.
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    const Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
    return index.isValid() && (f & Qt::ItemIsSelectable) ? f | Qt::ItemIsDragEnabled : f;
  }
};

// A list view whose drags and drops are the owner's: rows are copied, never moved within it.
template <class View>
class DragDropView : public View {
 public:
  // The view is a child of the owner, and its drag-and-drop settings allow copying only.
  explicit DragDropView(RowListView* owner) : View(owner), owner_(owner) {
    this->setDragEnabled(true);
    this->setAcceptDrops(true);
    this->setDragDropMode(QAbstractItemView::DragDrop);
    this->setDefaultDropAction(Qt::CopyAction);
  }

 protected:
  // The owner builds the drag data, so both views drag the same thing.
  void startDrag(Qt::DropActions) override { owner_->StartDrag(this); }
  void dragEnterEvent(QDragEnterEvent* e) override { Offer(e); }
  void dragMoveEvent(QDragMoveEvent* e) override { Offer(e); }
  // Shift is reported as the move flag, while the action given back to the drag source stays Copy.
  void dropEvent(QDropEvent* e) override {
    if (!owner_->AcceptsDrop(e->mimeData())) return e->ignore();
    e->setDropAction(Qt::CopyAction);
    e->accept();
    owner_->Drop(*e->mimeData(), e->modifiers().testFlag(Qt::ShiftModifier));
  }

 private:
  // Entering and moving over a view accept the same data the drop would, so the cursor shows a
  // copy only where a drop will be taken.
  void Offer(QDropEvent* e) {
    if (!owner_->AcceptsDrop(e->mimeData())) return e->ignore();
    e->setDropAction(Qt::CopyAction);
    e->accept();
  }
  RowListView* owner_;
};

}  // namespace

RowListView::RowListView(QAbstractItemModel* rows, QWidget* parent) : QStackedWidget(parent) {
  proxy_ = new DragProxy(this);
  proxy_->setSourceModel(rows);
  // Sorting uses the rows' own sort role, so size and date columns can sort by value rather than
  // display text.
  proxy_->setSortRole(FileRowsModel::kSortRole);
  // The proxy re-sorts as the source rows change.
  proxy_->setDynamicSortFilter(true);

  table_ = new DragDropView<QTableView>(this);
  table_->setModel(proxy_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideMiddle);  // a cut name keeps its start and its extension
  table_->setSortingEnabled(true);
  table_->sortByColumn(-1, Qt::AscendingOrder);  // the model's order until a header is clicked
  table_->verticalHeader()->hide();
  // Rows keep a fixed height, the font height plus 6.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->horizontalHeader()->setHighlightSections(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setSortIndicatorShown(true);
  table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Tab leaves the table instead of moving between cells.
  table_->setTabKeyNavigation(false);

  // This selection model is shared with the icon view when that view is made.
  selection_ = table_->selectionModel();
  addWidget(table_);
  SetUpView(table_);
  connect(selection_, &QItemSelectionModel::selectionChanged, this, &RowListView::selectionChanged);
  // Focus given to the widget goes to the visible view; SetMode moves the proxy.
  setFocusProxy(table_);
}

// The icon view is made on first use and reused after that.
QListView* RowListView::Icons() {
  if (icons_) return icons_;
  icons_ = new DragDropView<QListView>(this);
  icons_->setModel(proxy_);
  icons_->setViewMode(QListView::IconMode);
  icons_->setResizeMode(QListView::Adjust);
  icons_->setMovement(QListView::Static);
  // A static icon view turns dragging off; rows are still dragged out and dropped in.
  icons_->setDragEnabled(true);
  icons_->setAcceptDrops(true);
  icons_->setUniformItemSizes(true);
  icons_->setWordWrap(true);
  icons_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  icons_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  icons_->setSpacing(4);
  // Sharing the table's selection model keeps one selection for both views.
  icons_->setSelectionModel(selection_);
  // Takes the widget's current name; NameViews updates it if the name changes later.
  icons_->setAccessibleName(accessibleName());
  addWidget(icons_);
  // Made after the window's tab chain was set, it would come last; it takes the table's place.
  setTabOrder(table_, icons_);
  SetUpView(icons_);
  // waitingShown_ is set only by SetWaiting, so a list that was never greyed keeps its default
  // palette.
  if (waitingShown_) ShowWaiting(icons_);
  // Setups given to ForEachView before this view existed are applied now.
  for (const auto& setup : viewSetups_) setup(icons_);
  return icons_;
}

// The filter gives each view Enter handling, and the double-click handler reports the proxy row as
// a source row.
void RowListView::SetUpView(QAbstractItemView* v) {
  v->installEventFilter(this);
  connect(v, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) emit rowActivated(static_cast<std::size_t>(proxy_->mapToSource(i).row()));
  });
}

// The setup runs on the views that exist now and is kept for the icon view if it is made later.
void RowListView::ForEachView(const std::function<void(QAbstractItemView*)>& setup) {
  setup(table_);
  if (icons_) setup(icons_);
  viewSetups_.push_back(setup);
}

void RowListView::SetMode(windows::ListViewMode mode) {
  // Any mode other than Report shows the icon view, creating it if needed.
  setCurrentWidget(mode == windows::ListViewMode::Report ? static_cast<QWidget*>(table_) : Icons());
  setFocusProxy(currentWidget());
}

windows::ListViewMode RowListView::Mode() const {
  return currentWidget() == table_ ? windows::ListViewMode::Report : windows::ListViewMode::Icon;
}

// Until the icon view exists, the table is current.
QAbstractItemView* RowListView::Current() const {
  return icons_ && currentWidget() == icons_ ? static_cast<QAbstractItemView*>(icons_) : table_;
}

void RowListView::FocusList() { Current()->setFocus(Qt::OtherFocusReason); }

void RowListView::NameViews() {
  table_->setAccessibleName(accessibleName());
  if (icons_) icons_->setAccessibleName(accessibleName());
}

// Rows are taken from column 0 and mapped to source rows, so the set is in model order whatever
// the sort.
std::set<std::size_t> RowListView::SelectedRows() const {
  std::set<std::size_t> rows;
  for (const QModelIndex& i : selection_->selectedRows(0)) rows.insert(static_cast<std::size_t>(proxy_->mapToSource(i).row()));
  return rows;
}

void RowListView::SelectAll() { Current()->selectAll(); }

// Matching the current selection returns at once, which stops a loop with handlers that push the
// selection back. Rows not in the model give invalid indexes and are skipped. For example, {2, 5}
// with 4 rows selects only row 2. An empty result still clears the selection.
void RowListView::SelectRows(const std::vector<std::size_t>& rows) {
  if (std::set<std::size_t>(rows.begin(), rows.end()) == SelectedRows()) return;
  QItemSelection chosen;
  for (std::size_t r : rows) {
    const QModelIndex i = proxy_->mapFromSource(proxy_->sourceModel()->index(static_cast<int>(r), 0));
    if (i.isValid()) chosen.select(i, i);
  }
  selection_->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Scrolls the current view to the first row that was found, in the order given.
  if (!chosen.isEmpty()) Current()->scrollTo(chosen.indexes().first());
}

void RowListView::SetWaiting(bool waiting) {
  // The state is kept so the icon view, if made later, is greyed too.
  waiting_ = waiting;
  waitingShown_ = true;
  ShowWaiting(table_);
  if (icons_) ShowWaiting(icons_);
}

// The colors come from RowListView's own palette, so ending a wait restores its active Base color.
void RowListView::ShowWaiting(QAbstractItemView* v) {
  QPalette p = v->palette();
  const QPalette base = palette();
  p.setColor(QPalette::Base, waiting_ ? base.color(QPalette::Disabled, QPalette::Text) : base.color(QPalette::Active, QPalette::Base));
  v->setPalette(p);
}

// Widths are set from column 0 onward; more widths than columns are set on columns that do not
// exist.
void RowListView::SetColumnWidths(const std::initializer_list<int>& widths) {
  int c = 0;
  for (int w : widths) table_->setColumnWidth(c++, w);
}

// Header text width, plus the cell padding measured by TextWidth for empty text without an icon,
// plus half the sort mark's size and one average character.
int RowListView::HeaderWidth(int column) const {
  const QHeaderView* h = table_->horizontalHeader();
  const QFontMetrics headers = h->fontMetrics();
  // Beside a header's text, room for the sort arrow.
  const int arrow = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h) / 2 + headers.averageCharWidth();
  return headers.horizontalAdvance(proxy_->headerData(column, Qt::Horizontal).toString()) + TextWidth({}, -1) + arrow;
}

// Column 0 also counts a square icon of the table's icon size, or the style's small icon size when
// none is set. For example, a style size of 80 with an average character width of 7 gives 80 + 3 +
// 1 = 84.
int RowListView::TextWidth(const QString& text, int column) const {
  // Measured as the style lays the cell out (margins, the icon beside the first column's text
  // and the gap between them), with a little room for text laid out at fractional widths.
  QStyleOptionViewItem cell;
  cell.initFrom(table_);
  cell.font = table_->font();
  cell.fontMetrics = table_->fontMetrics();
  cell.text = text;
  cell.features = QStyleOptionViewItem::HasDisplay;
  if (column == 0) {
    const int side = table_->iconSize().isValid() ? table_->iconSize().width()
                                                  : style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, table_);
    cell.features |= QStyleOptionViewItem::HasDecoration;
    cell.decorationSize = QSize(side, side);
  }
  cell.decorationPosition = QStyleOptionViewItem::Left;
  cell.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
  const QSize size = table_->style()->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), table_);
  return size.width() + cell.fontMetrics.averageCharWidth() / 2 + 1;
}

// stretch_ below zero marks the first call; only that call installs the viewport filter and the
// model connections, so later calls do not duplicate them. Each call forgets columns the user
// resized and sizes every column to the wider of its header and its sample. The stretch column's
// width is kept in stretchNeed_ for FitStretch rather than set directly.
void RowListView::FitColumns(int stretch, const QStringList& samples) {
  QHeaderView* h = table_->horizontalHeader();
  // The stretch column is sized by FitStretch instead of by the header.
  h->setStretchLastSection(false);
  const bool first = stretch_ < 0;
  stretch_ = stretch;
  samples_ = samples;
  userSized_.assign(static_cast<std::size_t>(proxy_->columnCount()), false);
  // While fitting_ is true, the sectionResized handler does not count the code's own resizes as
  // the user's.
  QScopedValueRollback<bool> ours(fitting_, true);
  // A stretching section cannot be resized by the user and gives the names only what the
  // others leave: every section is the user's to resize, and the names' width is worked out.
  h->setSectionResizeMode(QHeaderView::Interactive);
  for (int c = 0; c < proxy_->columnCount(); ++c) {
    int w = HeaderWidth(c);
    if (c < samples.size() && !samples[c].isEmpty()) w = std::max(w, TextWidth(samples[c], c));
    if (c == stretch) stretchNeed_ = w;
    else table_->setColumnWidth(c, w);
  }
  FitStretch();
  if (!first) return;
  QAbstractItemModel* rows = proxy_->sourceModel();
  table_->viewport()->installEventFilter(this);
  connect(h, &QHeaderView::sectionResized, this, [this](int c, int, int) {
    // A resize made by the user marks the column user-sized, so later fits leave it alone.
    // Resizing any other column refits the stretch column to the space left.
    if (fitting_ || c < 0 || static_cast<std::size_t>(c) >= userSized_.size()) return;
    userSized_[static_cast<std::size_t>(c)] = true;
    if (c != stretch_) FitStretch();
  });
  // After a reset, no rows count as measured, so rows inserted later trigger refits again.
  connect(rows, &QAbstractItemModel::modelReset, this, [this] {
    fittedRows_ = 0;
    FitSoon();
  });
  connect(rows, &QAbstractItemModel::rowsInserted, this, [this] {
    // Inserted rows trigger a refit only while fewer than kFitRows rows have been measured.
    if (fittedRows_ < kFitRows) FitSoon();
  });
  // A removed row may have been the widest, so any removal refits.
  connect(rows, &QAbstractItemModel::rowsRemoved, this, [this] { FitSoon(); });
  connect(rows, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from) {
    // Changes starting beyond the first kFitRows rows cannot affect the measured widths.
    if (from.row() < kFitRows) FitSoon();
  });
  FitSoon();
}

// Several model signals in one pass of the event loop lead to a single FitToRows.
void RowListView::FitSoon() {
  if (fitPending_) return;
  fitPending_ = true;
  QTimer::singleShot(0, this, [this] {
    fitPending_ = false;
    FitToRows();
  });
}

// Measures the first kFitRows rows in source order, not sorted order, and never shrinks a column
// below its header. An empty model falls back to the samples.
void RowListView::FitToRows() {
  QAbstractItemModel* rows = proxy_->sourceModel();
  const int n = std::min(rows->rowCount(), kFitRows);
  fittedRows_ = n;
  QScopedValueRollback<bool> ours(fitting_, true);
  for (int c = 0; c < rows->columnCount(); ++c) {
    // A column the user resized keeps its width.
    if (static_cast<std::size_t>(c) >= userSized_.size() || userSized_[static_cast<std::size_t>(c)]) continue;
    int w = HeaderWidth(c);
    if (n == 0) {
      if (c < samples_.size() && !samples_[c].isEmpty()) w = std::max(w, TextWidth(samples_[c], c));
    } else {
      for (int r = 0; r < n; ++r) w = std::max(w, TextWidth(rows->index(r, c).data().toString(), c));
    }
    if (c == stretch_) stretchNeed_ = w;
    else table_->setColumnWidth(c, w);
  }
  FitStretch();
}

// Does nothing without a valid stretch column or when the user has resized it. Otherwise the
// column fills the viewport's free width but keeps at least its needed width, capped at the
// viewport (or the header if wider). For example, with a viewport of 600, others taking 350 and a
// need of 900, the column gets 600. With a need of 120, it fills the 250 left.
void RowListView::FitStretch() {
  if (stretch_ < 0 || stretch_ >= proxy_->columnCount() || static_cast<std::size_t>(stretch_) >= userSized_.size() ||
      userSized_[static_cast<std::size_t>(stretch_)])
    return;
  const int view = table_->viewport()->width();
  int others = 0;
  for (int c = 0; c < proxy_->columnCount(); ++c)
    if (c != stretch_ && !table_->isColumnHidden(c)) others += table_->columnWidth(c);
  // One very long name gets at most the list's width; its tooltip shows it whole.
  const int need = std::min(stretchNeed_, std::max(view, HeaderWidth(stretch_)));
  QScopedValueRollback<bool> ours(fitting_, true);
  table_->setColumnWidth(stretch_, std::max(need, view - others));
}

// No dragData callback, or callback data that is null, starts no drag. The drag offers copying
// only.
void RowListView::StartDrag(QWidget* source) {
  QMimeData* data = dragData ? dragData() : nullptr;
  if (!data) return;
  auto* drag = new QDrag(source);
  drag->setMimeData(data);
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

// A drop is accepted only when a dropped callback is set and the data holds a URI list or text.
bool RowListView::AcceptsDrop(const QMimeData* data) const {
  return dropped && data && (data->hasFormat(kUriListFormat) || data->hasText());
}

// The move flag set here overrides whatever ReadDropData put there.
void RowListView::Drop(const QMimeData& data, bool move) {
  if (!dropped) return;
  windows::DroppedData d = ReadDropData(data);
  d.move = move;
  dropped(d);
}

bool RowListView::eventFilter(QObject* watched, QEvent* e) {
  // A resize of the table's viewport refits the stretch column; the event still reaches the
  // viewport.
  if (e->type() == QEvent::Resize && watched == table_->viewport()) {
    FitStretch();
    return false;
  }
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Enter and Return activate the current view's current row as a source row. They are consumed
    // even when no row is current, so the view never handles them itself.
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      const QModelIndex i = Current()->currentIndex();
      if (i.isValid()) emit rowActivated(static_cast<std::size_t>(proxy_->mapToSource(i).row()));
      return true;
    }
  }
  return QStackedWidget::eventFilter(watched, e);
}

}  // namespace qor::gui
