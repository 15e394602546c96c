#pragma once
// A browser's file list: report view (a table with the four columns, sortable by clicking a
// header without touching the model's order) or icon view, over one shared selection.
#include "windows/ChildWindow.h"

#include "windows/DropController.h"

#include <QStackedWidget>

#include <functional>
#include <set>
#include <vector>

class QAbstractItemModel;
class QMimeData;
class QItemSelectionModel;
class QListView;
class QSortFilterProxyModel;
class QTableView;
class QAbstractItemView;

namespace qor::gui {

class RowListView : public QStackedWidget {
  Q_OBJECT
 public:
  explicit RowListView(QAbstractItemModel* rows, QWidget* parent = nullptr);

  void SetMode(windows::ListViewMode mode);
  windows::ListViewMode Mode() const;
  // Rows of the model (not of the sorted view) that are selected, ascending.
  std::set<std::size_t> SelectedRows() const;
  void SelectAll();
  // Selects exactly these model rows (a model that chose rows itself); no change when they are
  // the ones selected already, so that the user's anchor for Shift and Ctrl clicks stays.
  void SelectRows(const std::vector<std::size_t>& rows);
  // The background: the grey of text that is not up to date, or the normal one.
  void SetWaiting(bool waiting);
  bool Waiting() const { return waiting_; }
  QTableView* Table() const { return table_; }
  // The icon view, made the first time it is asked for: a list starts in report view.
  QListView* Icons();
  QAbstractItemView* Current() const;
  // Runs `setup` on the table now and on the icon view once it is made (keys, clicks).
  void ForEachView(const std::function<void(QAbstractItemView*)>& setup);
  void FocusList();
  // The list's accessible name (its label's, see AccessibleName.h) on the views a reader visits.
  void NameViews();
  void SetColumnWidths(const std::initializer_list<int>& widths);

  // Drag and drop. dragData: what a drag of the selected rows carries (nullptr: nothing, the
  // drag does not start). dropped: what a drop of files or text offers; unset, nothing can be
  // dropped here. Every drag and drop copies.
  std::function<QMimeData*()> dragData;
  std::function<void(const windows::DroppedData&)> dropped;
  // A drag of the selected rows, from either view.
  void StartDrag(QWidget* source);
  bool AcceptsDrop(const QMimeData* data) const;
  // move: Shift was held at the drop.
  void Drop(const QMimeData& data, bool move = false);
  // Gives each column room for its header and for the widest text it is expected to hold
  // (samples, by column; an empty one leaves the header's width), in the list's own font, so
  // that nothing is cut off at any scale. Once rows are listed, each column takes the width its
  // texts in the first rows need; column `stretch` (the names) never gets less than its texts
  // need (up to the list's width) and takes whatever room the others leave, and a list too
  // narrow for them all scrolls sideways. Every column can be resized by the user, and one the
  // user resized keeps its width.
  void FitColumns(int stretch, const QStringList& samples);

 signals:
  // A row was double-clicked or Enter was pressed on it (model row).
  void rowActivated(std::size_t row);
  void selectionChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QSortFilterProxyModel* proxy_;
  QTableView* table_;
  QListView* icons_ = nullptr;
  QItemSelectionModel* selection_;
  bool waiting_ = false;
  bool waitingShown_ = false;  // SetWaiting has coloured the views
  std::vector<std::function<void(QAbstractItemView*)>> viewSetups_;
  // The event filter and double clicks, on either view.
  void SetUpView(QAbstractItemView* v);
  void ShowWaiting(QAbstractItemView* v);

  // Column widths that follow the rows (FitColumns).
  static constexpr int kFitRows = 200;  // rows measured: the widths do not wait on a long list
  void FitToRows();
  void FitSoon();
  // The stretching column: what its texts need or the room the others leave, whichever is more.
  void FitStretch();
  int HeaderWidth(int column) const;
  int TextWidth(const QString& text, int column) const;
  int stretch_ = -1;
  int stretchNeed_ = 0;  // the widest text of the stretching column, header included
  QStringList samples_;
  std::vector<bool> userSized_;
  int fittedRows_ = 0;
  bool fitPending_ = false;
  bool fitting_ = false;
};

}  // namespace qor::gui
