// The count drawn for the size a tray shows its icon at, from the counter's
// glyphs (data/glyphs.txt): every stroke on whole pixels, nothing
// resampled. At 32 px it is the picture the icon file holds: both backends'
// Print puts exactly that into the window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarmolin {

// The ink of `text` ("<1" or digits) in a size x size icon, row by row from
// the top: 1 ink, 0 paper. Every size is laid out for itself; a count with
// more digits than the size can hold is a cross from corner to corner,
// never a part of the number. Empty for sizes under 1 or over
// kMaxCountArtSize.
std::vector<std::uint8_t> DrawCount(std::string_view text, int size);
inline constexpr int kMaxCountArtSize = 1024;
// The size of the picture the window prints and the icon file holds.
inline constexpr int kPrintedCountSize = 32;

// The tray icon of `text` at any size: the icon file's two colours, the
// paper and the colour code `digitCode`'s ink.
IconPainter CountPainter(std::string text, int digitCode);

}  // namespace tarmolin
