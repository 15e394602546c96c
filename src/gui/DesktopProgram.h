#pragma once
// The desktop program: the application object, the main window and its event loop.

namespace qor::gui {

// True when a window system is there to show windows on (or a Qt platform is named).
bool DisplayAvailable();
// Runs the program with its windows until it is closed; minimized: the main window starts
// minimized. With KELO_READY_LINE set in the environment it prints "kelodesk: ready" on stdout
// once the window shows its title caption and the local browser's first listing. Returns the process's exit status.
int RunDesktop(int argc, char** argv, bool minimized);

}  // namespace qor::gui
