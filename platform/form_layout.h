// A fixed window's geometry at a DPI (the About window's): from its
// definition in twips to pixel rectangles and font heights. Pure, so that
// the same numbers can be checked on any machine; both backends only apply
// them.
#pragma once

#include <vector>

#include "platform/twips.h"
#include "platform/window_def.h"

namespace tarmolin {

struct PxRect {
  int left, top, width, height;
  bool operator==(const PxRect&) const = default;
};

struct LaidOutControl {
  const ControlDef* def;
  // Labels and buttons: their box. Pictures: the square the icon fills.
  // Lines (horizontal or vertical): the band of pixels they cover, from the
  // start to the end point and as thick as their width (pixels at 96 DPI,
  // 15 twips each) reaches.
  PxRect rect;
  int fontHeight;  // character height in pixels of the control's font
};

struct FormLayout {
  int dpi;
  int clientWidth, clientHeight;
  int dialogFontHeight;  // the window's default font
  int iconSize;          // side of the picture's icon
  std::vector<LaidOutControl> controls;  // in definition order
};

// The window's default font: the classic dialog size, 8.25 points.
inline constexpr double kDialogFontTwips = 165;
// A picture shows its icon's 32 x 32 image, 480 twips at 96 DPI.
inline constexpr double kIconTwips = 480;

FormLayout LayOut(const FormDef& def, int dpi);

}  // namespace tarmolin
