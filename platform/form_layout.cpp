/*
 * Turns a window definition in twips into pixel geometry at one DPI: every length goes through
 * TwipsToPixels, controls keep definition order, pictures become icon-sized squares, and lines
 * become bands of pixels.
 */
#include "platform/form_layout.h"

#include <algorithm>
#include <cmath>

namespace tarmolin {

FormLayout LayOut(const FormDef& def, int dpi) {
  const auto px = [dpi](double twips) { return TwipsToPixels(twips, dpi); };
  FormLayout out{dpi, px(def.clientWidth), px(def.clientHeight),
                 px(kDialogFontTwips), px(kIconTwips), {}};
  out.controls.reserve(def.controlCount);
  for (std::size_t i = 0; i < def.controlCount; ++i) {
    const ControlDef& c = def.controls[i];
    // A control's own font is given in points; times 20 makes twips, so 10 pt is 200 twips.
    LaidOutControl l{&c, {px(c.left), px(c.top), px(c.width), px(c.height)},
                     c.font ? px(c.font->points * 20) : out.dialogFontHeight};
    switch (c.kind) {
      case ControlKind::Picture:
        l.rect.width = l.rect.height = out.iconSize;
        break;
      case ControlKind::Line: {
        // Edges, not lengths, are converted: two lines that touch at 96 DPI
        // still touch at any other.
        const double thick = std::max(1, c.lineWidthPx) * 15.0;
        // A line keeps its two end points in left/width and top/height, in either order.
        const double x1 = std::min(c.left, c.width), x2 = std::max(c.left, c.width);
        const double y1 = std::min(c.top, c.height), y2 = std::max(c.top, c.height);
        // Never thinner than a pixel, even below 96 DPI.
        const auto band = [&](double from) {
          return std::max(1, px(from + thick) - px(from));
        };
        // Equal ends in y mean a horizontal line; anything else is laid out as vertical.
        if (c.top == c.height)
          l.rect = {px(x1), px(y1), px(x2) - px(x1), band(y1)};
        else
          l.rect = {px(x1), px(y1), band(x1), px(y2) - px(y1)};
        break;
      }
      default:
        break;
    }
    out.controls.push_back(l);
  }
  return out;
}

}  // namespace tarmolin
