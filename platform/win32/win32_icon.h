// Icons made from the bytes of an .ico file (the embedded pictures).
#pragma once

#include <cstddef>

#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include "platform/win32/win32_scoped.h"

namespace tarmolin::win32 {

// Picks the image of an .ico file closest to size x size pixels (the most
// colours among equals) and makes an icon of that size from it. Null when
// the bytes hold no usable image.
Icon IconFromIcoBytes(const unsigned char* bytes, std::size_t size, int px);

}  // namespace tarmolin::win32
