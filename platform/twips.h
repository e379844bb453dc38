// Twips (1/1440 inch) and screen pixels: the one conversion both backends
// use, X lengths at the X DPI and Y lengths at the Y DPI.
//
// The rule: twips * dpi / 1440 with the fraction dropped, so a control's
// place and size, a line's edges and a font's height all agree (5730 twips
// are 382 px at 96 DPI, 477 at 120, 573 at 144). Back to twips is exact.
#pragma once

#include <cmath>

namespace tarmolin {

inline int TwipsToPixels(double twips, double dpi) {
  // The small allowance keeps a product that is whole in exact arithmetic
  // from falling a pixel short through binary floating point.
  return static_cast<int>(std::floor(twips * dpi / 1440.0 + 1e-9));
}

inline double PixelsToTwips(double pixels, double dpi) {
  return pixels * 1440.0 / dpi;
}

}  // namespace tarmolin
