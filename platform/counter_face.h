// The face the count is printed in: data/counter.ttf, made by
// tools/mkfont/mkfont.py and compiled into the program. Both backends
// register it for this process only and print with it, without smoothing,
// so that they give the same pixels.
#pragma once

#include <cmath>
#include <cstddef>

namespace tarmolin::counter_face {

inline constexpr char kFamily[] = "Tarmolin Counter";

// The em in whole pixels that the points have at 96 DPI: 20 pt is 27 px,
// 16 pt is 21 px. The icon is 32 x 32 pixels on any screen.
inline int PixelEm(double points) {
  return static_cast<int>(std::lround(points * 96.0 / 72.0));
}

// The face has a set of digits for each length of count, each drawn on the
// pixel grid where the 32-px icon puts it: the ordinary ones for up to two
// digits at 20 pt, and at the smaller size those at U+E030..U+E039 for three
// digits, U+E130.. for four, U+E230.. for five, U+E330.. for six and more.
// One outline cannot land on whole pixels at both 27 and 21 px, nor one
// advance fit every length.
inline char16_t Glyph(char16_t c, double points, std::size_t length) {
  if (points >= 20 || c < u'0' || c > u'9') return c;
  const std::size_t set = length < 3 ? 3 : length > 6 ? 6 : length;
  return static_cast<char16_t>(c + 0xE000 + 0x100 * (set - 3));
}

// Without the face, the count falls back to an Arial-metric face; at the
// smaller size (three digits and more) it is condensed to this width, in
// per cent, so that three bold digits fit the 32 pixels.
inline int FallbackWidthPercent(double points) { return points < 20 ? 85 : 100; }

// Said once when the face cannot be used.
inline constexpr char kFallbackNote[] =
    "The counter's font face could not be loaded; the count is drawn in ";

}  // namespace tarmolin::counter_face
