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

FileRowsModel::FileRowsModel(windows::RowEvents& events, Count count, Row row, QObject* parent)
    : QAbstractTableModel(parent), count_(std::move(count)), row_(std::move(row)) {
  icon_ = QIcon::fromTheme("text-x-generic", QApplication::style()->standardIcon(QStyle::SP_FileIcon));
  shown_ = static_cast<int>(count_());
  connections_.Add(events.reset, [this] { Reset(); });
  connections_.Add(events.inserted, [this](std::size_t f, std::size_t l) { Inserted(f, l); });
  connections_.Add(events.removed, [this](std::size_t f, std::size_t l) { Removed(f, l); });
  connections_.Add(events.changed, [this](std::size_t f, std::size_t l) { Changed(f, l); });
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

void FileRowsModel::Inserted(std::size_t first, std::size_t last) {
  if (last < first || static_cast<int>(first) > shown_) return Reset();
  beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
  shown_ += static_cast<int>(last - first + 1);
  endInsertRows();
}

void FileRowsModel::Removed(std::size_t first, std::size_t last) {
  if (last < first || static_cast<int>(last) >= shown_) return Reset();
  beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
  shown_ -= static_cast<int>(last - first + 1);
  endRemoveRows();
}

void FileRowsModel::Changed(std::size_t first, std::size_t last) {
  if (static_cast<int>(first) >= shown_) return;
  const int end = std::min(static_cast<int>(last), shown_ - 1);
  emit dataChanged(index(static_cast<int>(first), 0), index(end, 3));
}

}  // namespace qor::gui
