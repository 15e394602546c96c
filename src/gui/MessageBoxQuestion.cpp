#include "gui/MessageBoxQuestion.h"

#include <QMessageBox>

namespace qor::gui {

bool MessageBoxQuestion::AskYesNo(const std::string& text, const std::string& title) {
  return QMessageBox::question(parent_, QString::fromStdString(title), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace qor::gui
