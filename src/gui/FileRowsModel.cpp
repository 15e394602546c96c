/*
 * Adapts rows kept elsewhere to a QAbstractTableModel through count and cell callbacks. RowEvents
 * signals arrive after the rows have changed. Inserted and Removed wrap Qt's begin and end calls,
 * and while the begin call runs, Current maps Qt's old row numbers onto the new rows. shown_ is
 * the row count the view has been told of. keys_ caches sort keys per column and is kept in line
 * with each insertion, removal and change.
 */
#include "gui/FileRowsModel.h"

#include "gui/ThemeIcons.h"

namespace qor::gui {
namespace {

// Columns 1 to 3 are size, type and modified; column 0 and any other column read the name text.
const std::string& BrowserCell(const browse::FileRow& r, int column) {
  switch (column) {
    case 1: return r.size;
    case 2: return r.type;
    case 3: return r.modified;
    default: return r.text;
  }
}

}  // namespace

FileRowsModel::FileRowsModel(windows::RowEvents& events, Count count, Row row, QObject* parent)
    : FileRowsModel(
          events, std::move(count),
          [row](std::size_t i, int c) -> const std::string& { return BrowserCell(row(i), c); },
          {{"Name"}, {"Size (bytes)", windows::SortAs::Size}, {"Type"}, {"Last Modified", windows::SortAs::Date}},
          [row](std::size_t i) { return row(i).picture; }, parent) {
  // Only browser lists get a placeholder test; without one, flags returns Qt's defaults.
  placeholder_ = [row](std::size_t i) { return browse::IsPlaceholder(row(i)); };
}

Qt::ItemFlags FileRowsModel::flags(const QModelIndex& index) const {
  const Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (!index.isValid() || !placeholder_) return f;
  // Asked of the row Qt still thinks is there, as data() is, while rows change before they tell.
  const std::optional<std::size_t> now = Current(index.row());
  if (!now) return f;
  // A placeholder row stays enabled but cannot be selected.
  return placeholder_(*now) ? f & ~Qt::ItemIsSelectable : f;
}

FileRowsModel::FileRowsModel(windows::RowEvents& events, Count count, Cell cell, std::vector<Column> columns,
                             Picture picture, QObject* parent)
    : QAbstractTableModel(parent),
      count_(std::move(count)),
      cell_(std::move(cell)),
      columns_(std::move(columns)),
      picture_(std::move(picture)),
      keys_(columns_.size()),
      fileIcon_(StandardIcon(QStyle::SP_FileIcon)) {
  shown_ = static_cast<int>(count_());
  connections_.Add(events.reset, [this] { Reset(); });
  connections_.Add(events.inserted, [this](std::size_t f, std::size_t l) { Inserted(f, l); });
  connections_.Add(events.removed, [this](std::size_t f, std::size_t l) { Removed(f, l); });
  connections_.Add(events.changed, [this](std::size_t f, std::size_t l) { Changed(f, l); });
}

int FileRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }
int FileRowsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

std::optional<std::size_t> FileRowsModel::Current(int row) const {
  if (row < 0 || row >= shown_) return std::nullopt;
  std::size_t now = static_cast<std::size_t>(row);
  if (mapFrom_ >= 0 && row >= mapFrom_) {
    // Removal of rows 2 to 4 (shift -3, goneLast_ 4): Qt's row 3 is gone and its row 6 is now row
    // 3. Insertion at 5 to 6 (shift 2): Qt's row 5 is now row 7.
    if (mapShift_ < 0 && row <= goneLast_) return std::nullopt;
    now = static_cast<std::size_t>(row + mapShift_);
  }
  // Rows past the current count read as gone.
  if (now >= count_()) return std::nullopt;
  return now;
}

QVariant FileRowsModel::SortKey(int row, int column) const {
  const windows::SortAs as = columns_[static_cast<std::size_t>(column)].sortAs;
  const auto keyOf = [&](std::size_t now) {
    const windows::SortKey key = windows::SortKeyOf(cell_(now, column), as);
    // Texts that are neither a size nor a date ("Unknown", "DOESN'T EXIST") sort before all.
    return as == windows::SortAs::Text ? QVariant(QString::fromStdString(key.text)) : QVariant(qlonglong(key.number));
  };
  if (mapFrom_ >= 0) {
    // The cached keys follow the change only once it has begun: worked out, not kept.
    const auto now = Current(row);
    return now ? keyOf(*now) : QVariant();
  }
  auto& keys = keys_[static_cast<std::size_t>(column)];
  // The cache is sized to shown_ when first used or when out of step; new entries stay invalid
  // until asked for.
  if (keys.size() != static_cast<std::size_t>(shown_)) keys.resize(static_cast<std::size_t>(shown_));
  QVariant& k = keys[static_cast<std::size_t>(row)];
  if (!k.isValid()) k = keyOf(static_cast<std::size_t>(row));
  return k;
}

QVariant FileRowsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= static_cast<int>(columns_.size())) return {};
  const auto now = Current(index.row());
  if (!now) return {};
  const std::size_t row = *now;
  const int c = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      return QString::fromStdString(cell_(row, c));
    case Qt::DecorationRole:
      // The file icon goes in column 0 only: on every row when there is no picture callback,
      // otherwise where the callback returns true.
      return c == 0 && (!picture_ || picture_(row)) ? QVariant(fileIcon_) : QVariant();
    case Qt::TextAlignmentRole:
      return columns_[static_cast<std::size_t>(c)].sortAs == windows::SortAs::Size
                 ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                 : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case kSortRole:
      // Passed Qt's row, not the mapped one, since SortKey maps the row itself while a change
      // begins.
      return SortKey(index.row(), c);
    default:
      return {};
  }
}

QVariant FileRowsModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= static_cast<int>(columns_.size()))
    return {};
  return QString::fromLatin1(columns_[static_cast<std::size_t>(section)].header);
}

void FileRowsModel::Reset() {
  beginResetModel();
  shown_ = static_cast<int>(count_());
  for (auto& k : keys_) k.clear();
  endResetModel();
}

void FileRowsModel::Inserted(std::size_t first, std::size_t last) {
  // A range that is reversed or starts past the shown rows cannot be applied as an insertion, so
  // the whole model resets.
  if (last < first || static_cast<int>(first) > shown_) return Reset();
  mapFrom_ = static_cast<int>(first);
  mapShift_ = static_cast<int>(last - first + 1);
  beginInsertRows({}, static_cast<int>(first), static_cast<int>(last));
  // The mapping lives only across beginInsertRows, where views may still read rows at their old
  // numbers. shown_ grows after it, so rowCount gives the old count meanwhile.
  mapFrom_ = -1;
  for (auto& k : keys_)
    if (!k.empty() && first <= k.size()) k.insert(k.begin() + static_cast<std::ptrdiff_t>(first), last - first + 1, QVariant());
  shown_ += static_cast<int>(last - first + 1);
  endInsertRows();
}

void FileRowsModel::Removed(std::size_t first, std::size_t last) {
  // A reversed range, or one reaching past the shown rows, resets instead.
  if (last < first || static_cast<int>(last) >= shown_) return Reset();
  mapFrom_ = static_cast<int>(first);
  mapShift_ = -static_cast<int>(last - first + 1);
  goneLast_ = static_cast<int>(last);
  beginRemoveRows({}, static_cast<int>(first), static_cast<int>(last));
  mapFrom_ = -1;
  for (auto& k : keys_)
    if (last < k.size())
      k.erase(k.begin() + static_cast<std::ptrdiff_t>(first), k.begin() + static_cast<std::ptrdiff_t>(last) + 1);
  shown_ -= static_cast<int>(last - first + 1);
  endRemoveRows();
}

void FileRowsModel::Changed(std::size_t first, std::size_t last) {
  // Changes wholly past the shown rows are ignored, and the range is clamped: with 10 shown, 8 to
  // 20 becomes 8 to 9.
  if (static_cast<int>(first) >= shown_) return;
  const int end = std::min(static_cast<int>(last), shown_ - 1);
  for (auto& k : keys_)
    for (std::size_t i = first; i <= static_cast<std::size_t>(end) && i < k.size(); ++i) k[i] = QVariant();
  emit dataChanged(index(static_cast<int>(first), 0), index(end, columnCount() - 1));
}

}  // namespace qor::gui
