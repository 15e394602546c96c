#pragma once
// The desktop program: the application object, the main window and its event loop.

namespace qor::browse {
class FamilyMessenger;
}

namespace qor::gui {

class MainForm;

// True when a window system is there to show windows on (or a Qt platform is named).
bool DisplayAvailable();
// Runs the program with its windows until it is closed; minimized: the main window starts
// minimized. With KELO_READY_LINE set in the environment it prints "kelodesk: ready" on stdout
// once the window shows its title caption and the local browser's first listing. Returns the process's exit status.
int RunDesktop(int argc, char** argv, bool minimized);
// Feeds a loaded window's receiver from the program's queue: messages taken on a thread of
// their own, which stops when the window unloads; when that thread cannot run, the ticks take
// them, brought forward by changes of the queue.
void ReceiveFromQueue(MainForm& form, browse::FamilyMessenger& messenger);

}  // namespace qor::gui
