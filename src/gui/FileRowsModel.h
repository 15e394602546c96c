#pragma once
// One list of rows as a Qt table: the rows stay in their model; this adapter only reads them
// and passes on what changed, so a long listing is never copied row by row. Each column says
// what it sorts by (sizes as numbers, dates as dates), and the sort keys are worked out once
// per cell, so a header click on 100,000 rows does not parse each cell at every comparison.
#include "browse/FileRow.h"
#include "gui/Connections.h"
#include "windows/RowEvents.h"
#include "windows/SortKeys.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qor::gui {

class FileRowsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Sort keys go into this role: sizes as numbers, dates as dates, other texts upper-cased.
  static constexpr int kSortRole = Qt::UserRole + 1;
  struct Column {
    const char* header;
    windows::SortAs sortAs = windows::SortAs::Text;
  };
  using Count = std::function<std::size_t()>;
  using Cell = std::function<const std::string&(std::size_t row, int column)>;
  using Picture = std::function<bool(std::size_t row)>;
  using Row = std::function<const browse::FileRow&(std::size_t)>;

  // A browser's file list: "Name", "Size (bytes)", "Type", "Last Modified".
  FileRowsModel(windows::RowEvents& events, Count count, Row row, QObject* parent = nullptr);
  // Any list: its columns and how to read a cell; picture says which rows carry the icon.
  FileRowsModel(windows::RowEvents& events, Count count, Cell cell, std::vector<Column> columns, Picture picture,
                QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  // A placeholder row ("[no files]") is shown, never selected nor dragged.
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 protected:
  // Where the row that Qt asks for stands in the rows now; none: it is gone. The rows change
  // before they tell, while Qt asks for them as they were until an insertion or removal has
  // begun: between the two, rows behind the change are read from their new places.
  std::optional<std::size_t> Current(int row) const;

 private:
  void Reset();
  void Inserted(std::size_t first, std::size_t last);
  void Removed(std::size_t first, std::size_t last);
  void Changed(std::size_t first, std::size_t last);
  QVariant SortKey(int row, int column) const;

  Count count_;
  Cell cell_;
  std::vector<Column> columns_;
  Picture picture_;
  std::function<bool(std::size_t row)> placeholder_;
  int shown_ = 0;  // rows the view knows of
  // While an insertion or removal begins: rows from mapFrom_ on (as Qt knows them) stand
  // mapShift_ further now; those up to goneLast_ of a removal are gone.
  int mapFrom_ = -1;
  int mapShift_ = 0;
  int goneLast_ = -1;
  // Sort keys by column and row; an invalid entry is worked out when first asked for. A
  // column's keys are only kept once one was asked for (a sorted column), and in a deque:
  // listings put their rows in front, which shifted every key behind them at each tick.
  mutable std::vector<std::deque<QVariant>> keys_;
  QIcon fileIcon_;
  Connections connections_;
};

}  // namespace qor::gui

namespace qor::gui {

// The file list of a browser model (anything with Rows() and rowEvents), for a view to own.
template <class Browser>
FileRowsModel* BrowserRows(Browser& b) {
  return new FileRowsModel(b.rowEvents, [&b] { return b.Rows().size(); },
                           [&b](std::size_t i) -> const browse::FileRow& { return b.Rows()[i]; });
}

}  // namespace qor::gui
