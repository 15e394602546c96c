/*
 * Turns the models' questions and messages into modal Qt dialogs parented to the window given at
 * construction. Each call blocks in exec() until the user answers, then turns the button pressed
 * or text entered into the plain value the caller gets. The overwrite question builds its own
 * buttons and adds an "Apply to all" check box only when more files follow.
 */
#include "gui/MessageBoxQuestion.h"

#include "host/Prefix.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace qor::gui {

// Only Yes gives true; No is the default button, so pressing Enter answers false.
bool MessageBoxQuestion::AskYesNo(const std::string& text, const std::string& title) {
  return QMessageBox::question(parent_, QString::fromStdString(title), QString::fromStdString(text),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void MessageBoxQuestion::Tell(const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok,
                  parent_);
  box.exec();
}

std::optional<std::string> MessageBoxQuestion::AskText(const std::string& text, const std::string& title,
                                                      const std::string& initial) {
  QInputDialog box(parent_);
  box.setWindowTitle(QString::fromStdString(title));
  box.setLabelText(QString::fromStdString(text));
  box.setTextValue(QString::fromStdString(initial));
  box.setInputMode(QInputDialog::TextInput);
  // Cancel or closing the box gives nullopt, so an accepted empty text stays distinct from no
  // answer.
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  return box.textValue().toStdString();
}

void MessageBoxQuestion::Beep() { QApplication::beep(); }


void MessageBoxQuestion::Warn(const std::string& text, const std::string& title) {
  QMessageBox box(QMessageBox::Warning, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok,
                  parent_);
  box.setTextFormat(Qt::PlainText);  // names from other computers are shown, never interpreted
  box.exec();
}

windows::OverwriteAnswer MessageBoxQuestion::AskOverwrite(const std::string& destination,
                                                          const std::string& keepBothName, bool moreToCome) {
  // The destination is split into its file name and its directory, which the message names
  // separately.
  const QString name = QString::fromStdString(std::string(host::FileNamePart(destination)));
  const QString dir = QString::fromStdString(std::string(host::DirectoryPart(destination)));
  QMessageBox box(QMessageBox::Question, "Copy",
                  QString("There is already a file named \"%1\" in %2.\n\nReplace it, keep both (the copy is named "
                          "\"%3\"), or skip this file?")
                      .arg(name, dir, QString::fromStdString(keepBothName)),
                  QMessageBox::NoButton, parent_);
  box.setTextFormat(Qt::PlainText);
  QPushButton* replace = box.addButton("Replace", QMessageBox::DestructiveRole);
  QPushButton* keep = box.addButton("Keep both", QMessageBox::AcceptRole);
  QPushButton* skip = box.addButton("Skip", QMessageBox::RejectRole);
  box.setDefaultButton(keep);
  box.setEscapeButton(skip);
  // Shown only when more files follow; the message box takes ownership of the check box.
  if (moreToCome) box.setCheckBox(new QCheckBox("Apply to all"));
  box.exec();
  windows::OverwriteAnswer a;
  // Any other outcome, such as Escape, which presses Skip, becomes Skip.
  a.choice = box.clickedButton() == replace ? windows::Overwrite::Replace
             : box.clickedButton() == keep  ? windows::Overwrite::KeepBoth
                                            : windows::Overwrite::Skip;
  // False whenever no check box was shown, that is when moreToCome was false.
  a.applyToAll = box.checkBox() && box.checkBox()->isChecked();
  return a;
}

}  // namespace qor::gui
