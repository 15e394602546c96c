#pragma once
// Icons that the desktop's icon theme may provide. Reading the theme (its index file and
// cache, and those of the themes it inherits from) took longer than building a whole child
// window, and the style reads it for its first folder or file icon; so it is read once the
// main window is up. Until then these icons show the style's built-in pictures, and they
// follow the theme from then on, wherever they are shown already.
#include <QIcon>
#include <QStyle>

namespace qor::gui {

// The style's standard icon for folders and files (QStyle::SP_DirIcon, SP_DirOpenIcon,
// SP_FileIcon): its built-in picture until LookUpThemeIcons() has run, the theme's after.
QIcon StandardIcon(QStyle::StandardPixmap which);
// Reads the theme, once: the icons above switch to it. Whatever shows them repaints to show
// the change.
void LookUpThemeIcons();
// The program's own icon, the one its desktop entry names (packaging/kelodesk.svg, built in):
// title bars, task-bar panels and the About box show it.
QIcon ProgramIcon();

}  // namespace qor::gui
