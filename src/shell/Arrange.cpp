/*
 * Turns each "Arrange" command into an ordered list of placements in layout units. ChooseWindow
 * picks the window of each kind, and SecondRemote picks a second remote browser. Placer shows each
 * chosen window and records it, while still passing its geometry on to the windows placed after
 * it. The rest converts between units and pixels and gives the menu captions.
 */
#include "shell/Arrange.h"

#include <cmath>

namespace qor::shell {

using windows::WindowState;

// For example, with three windows where 1 is minimized and 2 is normal, the result is 2; with all
// three minimized it is 1.
int ChooseWindow(WindowRegistry& windows, WindowKind kind) {
  const int count = windows.Count(kind);
  for (int n = 1; n <= count; ++n)
    if (windows.Window(kind, n)->State() == WindowState::Normal) return n;
  return count > 0 ? 1 : 0;
}

namespace {

// out keeps only windows that exist (number above 0), so a missing kind adds nothing to the
// result.
struct Placer {
  WindowRegistry& windows;
  std::vector<Placement> out;
  // Shows the window in the normal state and records where it goes; the values come back for
  // the windows placed after it, also when this one does not exist.
  Placement Place(WindowKind kind, int number, double top, double left, double width, double height) {
    Placement p{kind, number, top, left, width, height};
    if (auto* w = number > 0 ? windows.Window(kind, number) : nullptr) {
      w->SetHidden(false);
      w->SetState(WindowState::Normal);
      out.push_back(p);
    }
    return p;
  }
};

// R2 of the two-remote layouts: the next normal remote browser after R1, else the one after it.
int SecondRemote(WindowRegistry& windows, int r1) {
  const int count = windows.RemoteBrowserCount();
  if (count == 0) return 0;
  for (int n = r1 + 1; n <= count; ++n)
    if (windows.Remote(n).State() == WindowState::Normal) return n;
  // Wraps past the last window: with count 3, r1 = 3 gives 1 and r1 = 2 gives 3 when window 3 is
  // not normal; with count 1 it gives window 1 again.
  return r1 % count + 1;
}

}  // namespace

std::vector<Placement> Arrange(WindowRegistry& windows, Arrangement a, double W, double H) {
  Placer p{windows, {}};
  using K = WindowKind;
  switch (a) {
    case Arrangement::LocalAndRemote:
    case Arrangement::LocalAndOrganizer: {
      const K other = a == Arrangement::LocalAndRemote ? K::RemoteBrowser : K::Organizer;
      const int l = ChooseWindow(windows, K::LocalBrowser);
      // With W = 28800 and H = 19200, L is 14300 by 18200 at the origin, and the other window
      // starts at left 14300 with the same width and height.
      const Placement L = p.Place(K::LocalBrowser, l, 0, 0, W / 2 - 0 - 100, H - 0 - 1000);
      const int r = ChooseWindow(windows, other);
      p.Place(other, r, L.top, L.width + L.left, W / 2 - L.left - 100, L.height);
      break;
    }
    case Arrangement::TwoRemote: {
      const int r1 = ChooseWindow(windows, K::RemoteBrowser);
      const Placement R1 = p.Place(K::RemoteBrowser, r1, 0, 0, W / 2 - 100, H - 1000);
      p.Place(K::RemoteBrowser, SecondRemote(windows, r1), R1.top, R1.width + R1.left, W / 2 - R1.left - 100, R1.height);
      break;
    }
    case Arrangement::TwoRemoteAndLocal: {
      const int r1 = ChooseWindow(windows, K::RemoteBrowser);
      // R2 is chosen before R1 is placed (made normal), L after both are chosen.
      const int r2 = SecondRemote(windows, r1);
      const int l = ChooseWindow(windows, K::LocalBrowser);
      const Placement R1 = p.Place(K::RemoteBrowser, r1, 0, 0, W / 2 - 100, (H - 1000) / 2);
      const Placement R2 = p.Place(K::RemoteBrowser, r2, R1.top, R1.width + R1.left, W / 2 - R1.left - 100, R1.height);
      // L sits below the row of the two remotes, starting at R1's height and spanning both of
      // their widths, in the lower half less 50.
      p.Place(K::LocalBrowser, l, R1.height, 0, R1.width + R2.width, (H - 1000) / 2 - R1.top - 50);
      break;
    }
    case Arrangement::LocalRemoteOrganizer: {
      const int l = ChooseWindow(windows, K::LocalBrowser);
      const Placement L = p.Place(K::LocalBrowser, l, 0, 0, W / 2 - 100, (H - 1000) / 2 - 25);
      const int r = ChooseWindow(windows, K::RemoteBrowser);
      p.Place(K::RemoteBrowser, r, L.height, 0, W / 2 - 100, (H - 1000) / 2 - 25);
      const int o = ChooseWindow(windows, K::Organizer);
      // The organizer takes the right column at full height, beside the local browser stacked
      // above the remote one.
      p.Place(K::Organizer, o, 0, L.width, W / 2 - 100, H - 1000);
      break;
    }
  }
  return p.out;
}

// Rounds to the nearest pixel: 1440 units at 96 dpi give 96, and 14300 units at 192 dpi give
// 1906.67, which becomes 1907.
int ToPixels(double units, double dpi) { return static_cast<int>(std::lround(units * dpi / kUnitsPerInch)); }
// A DPI of 0 or less yields 0 instead of dividing by it.
double ToUnits(int pixels, double dpi) { return dpi > 0 ? pixels * kUnitsPerInch / dpi : 0; }

const char* ArrangeCaption(Arrangement a) {
  switch (a) {
    case Arrangement::LocalAndRemote: return "Local and remote browsers";
    case Arrangement::LocalAndOrganizer: return "Local browser and organizer";
    case Arrangement::LocalRemoteOrganizer: return "Local and remote browsers with an organizer";
    case Arrangement::TwoRemote: return "Two remote browsers";
    case Arrangement::TwoRemoteAndLocal: return "Two remote and a local browser";
  }
  // Reached only for a value outside the enum's five cases.
  return "";
}

}  // namespace qor::shell
