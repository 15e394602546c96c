#include "gui/FileRowsModel.h"

#include <QApplication>
#include <QDateTime>
#include <QStyle>

namespace qor::gui {
namespace {

const char* const kHeaders[] = {"Name", "Size (bytes)", "Type", "Last Modified"};

const std::string& Cell(const browse::FileRow& r, int column) {
  switch (column) {
    case 1: return r.size;
    case 2: return r.type;
    case 3: return r.modified;
    default: return r.text;
  }
}

}  // namespace

FileRowsModel::FileRowsModel(Count count, Row row, QObject* parent)
    : QAbstractTableModel(parent), count_(std::move(count)), row_(std::move(row)) {
  icon_ = QIcon::fromTheme("text-x-generic", QApplication::style()->standardIcon(QStyle::SP_FileIcon));
  shown_ = static_cast<int>(count_());
}

int FileRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }
int FileRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant FileRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= shown_ || static_cast<std::size_t>(index.row()) >= count_()) return {};
  const browse::FileRow& r = row_(static_cast<std::size_t>(index.row()));
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return QString::fromStdString(Cell(r, c));
    case Qt::DecorationRole:
      return c == 0 && r.picture ? QVariant(icon_) : QVariant();
    case Qt::TextAlignmentRole:
      return c == 1 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case kSortRole:
      return QString::fromStdString(Cell(r, c)).toLower();
    default:
      return {};
  }
}

QVariant FileRowsModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3) return {};
  return QString::fromLatin1(kHeaders[section]);
}

void FileRowsModel::Reset() {
  beginResetModel();
  shown_ = static_cast<int>(count_());
  endResetModel();
}

void FileRowsModel::Appended(std::size_t first, std::size_t count) { Inserted(first, count); }

void FileRowsModel::Inserted(std::size_t pos, std::size_t count) {
  if (count == 0) return;
  if (static_cast<int>(pos) > shown_) return Reset();
  beginInsertRows({}, static_cast<int>(pos), static_cast<int>(pos + count - 1));
  shown_ += static_cast<int>(count);
  endInsertRows();
}

void FileRowsModel::Changed(std::size_t row) {
  if (static_cast<int>(row) >= shown_) return;
  emit dataChanged(index(static_cast<int>(row), 0), index(static_cast<int>(row), 3));
}

}  // namespace qor::gui
