#pragma once
// Rows dragged out of a list and data dropped on one, between the windows of this program and
// with other desktop programs. The widgets only carry the data: what a drag holds comes from
// the window's model, and what a drop asks for is decided by the drop controller or the
// organizer.
#include <QMimeData>

#include <string>
#include <vector>

namespace qor::windows {
struct DroppedData;
}

namespace qor::gui {

inline constexpr const char* kUriListFormat = "text/uri-list";

// The family's plain text of the entries and, with files true (entries that are paths of this
// computer), the desktop's list of files. nullptr when there are no entries.
QMimeData* MakeDragData(const std::vector<std::string>& entries, bool files);
// What a drop offers, for the drop controller to read.
windows::DroppedData ReadDropData(const QMimeData& data);

}  // namespace qor::gui
