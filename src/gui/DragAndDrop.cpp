/*
 * Turns dragged entries into QMimeData, always as plain text and, for files, also as a URI list
 * when one comes out. Reads a drop's URI list and text back into DroppedData.
 */
#include "gui/DragAndDrop.h"

#include "windows/DragData.h"
#include "windows/DropController.h"

namespace qor::gui {

QMimeData* MakeDragData(const std::vector<std::string>& entries, bool files) {
  if (entries.empty()) return nullptr;
  auto* data = new QMimeData;
  // Set as bytes: the entries keep their CR LF line ends exactly.
  data->setData("text/plain", QByteArray::fromStdString(windows::TextDragData(entries)));
  if (files) {
    const std::string list = windows::UriListOf(entries);
    if (!list.empty()) data->setData(kUriListFormat, QByteArray::fromStdString(list));
  }
  return data;
}

windows::DroppedData ReadDropData(const QMimeData& data) {
  windows::DroppedData d;
  // Whether the format is offered is kept apart from its bytes.
  d.hasUriList = data.hasFormat(kUriListFormat);
  if (d.hasUriList) d.uriList = data.data(kUriListFormat).toStdString();
  d.text = data.text().toStdString();
  return d;
}

}  // namespace qor::gui
