#pragma once
// One browser list as a Qt table: the rows stay in the browser model; this adapter only reads
// them and passes on what changed, so a long listing is never copied row by row.
#include "browse/FileRow.h"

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

  FileRowsModel(Count count, Row row, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;

  // What changed in the browser model since the last call.
  void Reset();
  void Appended(std::size_t first, std::size_t count);
  void Inserted(std::size_t pos, std::size_t count);
  void Changed(std::size_t row);

 private:
  Count count_;
  Row row_;
  int shown_ = 0;  // rows the view knows of
  QIcon icon_;
};

}  // namespace qor::gui
