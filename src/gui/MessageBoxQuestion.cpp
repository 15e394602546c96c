#include "gui/MessageBoxQuestion.h"

#include <QApplication>
#include <QMessageBox>

namespace qor::gui {

bool MessageBoxQuestion::AskYesNo(const std::string& text, const std::string& title) {
  return QMessageBox::question(parent_, QString::fromStdString(title), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void MessageBoxQuestion::Tell(const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok,
                  parent_);
  box.exec();
}

void MessageBoxQuestion::Beep() { QApplication::beep(); }

}  // namespace qor::gui
