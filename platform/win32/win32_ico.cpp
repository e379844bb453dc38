/*
 * Reads a little-endian .ico header and its 16-byte directory entries, checks each entry's data
 * lies within the bytes, keeps the entry whose width is nearest the wanted size, and makes an icon
 * of that size from its image data.
 */
#include <cstdint>
#include <cstdlib>

#include "platform/win32/win32_about.h"

namespace tarmolin::win32 {

namespace {

std::uint16_t U16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) |
         (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

Icon IconFromIcoBytes(const unsigned char* bytes, std::size_t size, int px) {
  // The header is six bytes: a zero word, the type 1, then the entry count.
  if (!bytes || size < 6 || U16(bytes) != 0 || U16(bytes + 2) != 1) return Icon();
  const std::size_t count = U16(bytes + 4);
  if (6 + count * 16 > size) return Icon();
  const unsigned char* best = nullptr;
  int bestDistance = 0, bestBits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* e = bytes + 6 + i * 16;
    // A width byte of 0 means 256; a zero bit count falls back to 4 when a colour count is given,
    // else 8.
    const int width = e[0] ? e[0] : 256;
    const int bits = U16(e + 6) ? U16(e + 6) : (e[2] ? 4 : 8);
    const std::uint32_t len = U32(e + 8), off = U32(e + 12);
    // Entries whose data runs past the end, or is shorter than 40 bytes, are skipped.
    if (off > size || len > size - off || len < 40) continue;
    const int distance = std::abs(width - px);
    // For px 32, widths 16 and 48 both lie 16 away; the first found stays unless the other has
    // more bits.
    if (!best || distance < bestDistance ||
        (distance == bestDistance && bits > bestBits)) {
      best = e;
      bestDistance = distance;
      bestBits = bits;
    }
  }
  if (!best) return Icon();
  auto* image = const_cast<unsigned char*>(bytes + U32(best + 12));
  return Icon(CreateIconFromResourceEx(image, U32(best + 8), TRUE, 0x00030000, px,
                                       px, LR_DEFAULTCOLOR));
}

}  // namespace tarmolin::win32
