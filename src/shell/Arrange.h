#pragma once
// The five "Arrange" commands: which windows they choose and where they put them, in layout
// units (1/1440 inch) relative to the frame's client area. Views convert with the screen's
// logical DPI (ToPixels) and apply the placements in their order, giving the focus to each.
#include "shell/WindowRegistry.h"

#include <vector>

namespace qor::shell {

inline constexpr double kUnitsPerInch = 1440;

struct Placement {
  WindowKind kind;
  int number;
  double top, left, width, height;  // layout units
  bool operator==(const Placement&) const = default;
};

// Chooses the windows, sets each to the normal state (shown), and returns where each goes, in
// placing order. W and H: the main window's outer width and height in layout units. A kind
// without windows is left out.
std::vector<Placement> Arrange(WindowRegistry& windows, Arrangement a, double W, double H);

// The window of a kind an arrangement takes: the lowest-numbered one in the normal state,
// else window 1; 0 when the kind has none.
int ChooseWindow(WindowRegistry& windows, WindowKind kind);

// Layout units and pixels at a logical DPI (96 at 100 %, 192 at 200 %).
int ToPixels(double units, double dpi);
double ToUnits(int pixels, double dpi);

// Menu captions of the arrangements, in menu order (Arrangement's order).
const char* ArrangeCaption(Arrangement a);

}  // namespace qor::shell
