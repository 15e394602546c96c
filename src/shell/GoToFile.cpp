#include "shell/GoToFile.h"

#include "host/Prefix.h"

namespace qor::shell {
namespace {

std::string Key(std::string_view s) { return host::Upper(host::Trim(s)); }

void Restore(windows::ChildWindow& w) {
  w.SetHidden(false);
  w.SetState(windows::WindowState::Normal);
}

// Exactly the rows showing the name; a remote browser's rows are those shown now, which the
// listing just asked for replaces when it arrives. A local browser selects them as they come.
template <class Rows>
void SelectNamed(windows::KeyedSelection& selection, const Rows& rows, const std::string& name) {
  std::vector<std::string> keys;
  for (const auto& r : rows)
    if (r.text == name) keys.push_back(r.key);
  selection.SelectKeys(keys);
}

}  // namespace

bool GoToFile(WindowRegistry& windows, browse::Messenger& messenger, const organizer::FilePlace& place) {
  const std::string directory = place.directory + "\\";
  if (Key(place.computer) == Key(messenger.LocalId())) {
    for (int n = 1; n <= windows.Count(WindowKind::LocalBrowser); ++n) {
      windows::LocalBrowserModel& b = windows.Local(n);
      if (b.ForUserText() != "Local") continue;
      Restore(b);
      b.ChangeDirectory(directory);
      b.SelectByName(place.name);
      b.focusRequested();
      return true;
    }
    return false;
  }
  // A reference naming no computer has no browser: one that browses nothing is not its.
  if (Key(place.computer).empty()) return false;
  for (int n = 1; n <= windows.Count(WindowKind::RemoteBrowser); ++n) {
    windows::RemoteBrowserModel& b = windows.Remote(n);
    if (Key(b.NodesText()) != Key(place.computer)) continue;
    Restore(b);
    b.SetPathText(directory);
    b.PressEnter();
    SelectNamed(b.selection, b.Rows(), place.name);
    b.focusRequested();
    return true;
  }
  return false;
}

}  // namespace qor::shell
