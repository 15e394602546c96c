#pragma once
// The "About" box: who made the program and under which terms.
#include <QString>

class QWidget;

namespace qor::gui {

// The box's text: title with short name and credit, copyright and comments of the build's
// version information; a missing field leaves only its fixed words.
QString AboutText(const QString& copyright, const QString& comments);
// Shows the box, modal, with one OK button and the program's icon.
void ShowAbout(QWidget* parent);

}  // namespace qor::gui
