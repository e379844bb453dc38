// The shipped icons and the counter's glyphs, compiled into the program (see cmake/embed.cmake).
#pragma once

#include <cstddef>

namespace tarmolin {
extern const unsigned char kWaitIco[];
extern const std::size_t kWaitIco_size;
extern const unsigned char kStopIco[];
extern const std::size_t kStopIco_size;
extern const unsigned char kCounterGlyphs[];
extern const std::size_t kCounterGlyphs_size;
}  // namespace tarmolin
