#pragma once
// One browser list as a Qt table: the rows stay in the browser model; this adapter only reads
// them and passes on what changed, so a long listing is never copied row by row.
#include "browse/FileRow.h"
#include "gui/Connections.h"
#include "windows/RowEvents.h"

#include <QAbstractTableModel>
#include <QIcon>

#include <functional>
#include <string>
#include <vector>

namespace qor::gui {

class FileRowsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Sort keys go into this role: sizes as numbers, dates as dates.
  static constexpr int kSortRole = Qt::UserRole + 1;
  using Count = std::function<std::size_t()>;
  using Row = std::function<const browse::FileRow&(std::size_t)>;

  // Follows the browser's row events from now on.
  FileRowsModel(windows::RowEvents& events, Count count, Row row, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

 private:
  void Reset();
  void Inserted(std::size_t first, std::size_t last);
  void Removed(std::size_t first, std::size_t last);
  void Changed(std::size_t first, std::size_t last);

  Count count_;
  Row row_;
  int shown_ = 0;  // rows the view knows of
  QIcon icon_;
  Connections connections_;
};

}  // namespace qor::gui
