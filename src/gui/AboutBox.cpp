#include "gui/AboutBox.h"

#include "browse/Protocol.h"
#include "gui/ThemeIcons.h"
#include "gui/VersionInfo.h"
#include "shell/Startup.h"

#include <QMessageBox>
#include <QStyle>

namespace qor::gui {

QString AboutText(const QString& copyright, const QString& comments) {
  // Closes the parenthesis that the first line opens after the title.
  const QString credit = QString(") by ") + shell::kAuthorCredit;
  const QStringList lines{QString(browse::kTitle) + " (" + browse::kAppName + credit, QString(),
                          "Copyright by " + copyright, QString(), "Note: " + comments};
  return lines.join("\r\n");
}

void ShowAbout(QWidget* parent) {
  QMessageBox box(QMessageBox::NoIcon, "About", AboutText(kLegalCopyright, kComments), QMessageBox::Ok, parent);
  // The program's own picture beside who made it.
  box.setIconPixmap(ProgramIcon().pixmap(box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box)));
  box.exec();
}

}  // namespace qor::gui
