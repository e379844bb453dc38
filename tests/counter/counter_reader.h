// The counter icon as the backend tests check it: the ink each count must
// give (tests/data/counter-icons.txt), the icon file those pixels make, and
// a reader that shrinks the icon as a tray does and recognises its digits
// from the face's glyph table (tools/mkfont/glyphs.txt).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tarmolin {
extern const unsigned char kCounterGlyphs[];
extern const std::size_t kCounterGlyphs_size;
extern const unsigned char kCounterIcons[];
extern const std::size_t kCounterIcons_size;
}  // namespace tarmolin

namespace tarmolin::test {

using Rows = std::vector<std::string>;  // '#' ink, '.' paper

// The counts the backends are checked at, with the palette index of their
// digits (the colour band of the count after the tick's increase).
struct CounterCase {
  int count;
  int inkIndex;
};
inline constexpr CounterCase kCounterCases[] = {
    {0, 2}, {7, 2}, {42, 2}, {99, 1}, {100, 1}, {111, 1}, {130, 1}, {188, 1}, {999, 1}};

inline std::string CountText(int count) { return count == 0 ? "<1" : std::to_string(count); }

// "NAME" lines followed by rows, from one of the embedded text files; lines
// starting with "# " are comments.
inline std::map<std::string, Rows> ReadBlocks(const unsigned char* data, std::size_t n,
                                              const std::string& keyword) {
  std::map<std::string, Rows> blocks;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), n));
  std::string line, key;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("# ", 0) == 0) continue;
    if (line.find(' ') != std::string::npos) {
      key = line.rfind(keyword + " ", 0) == 0 ? line.substr(keyword.size() + 1) : "";
      continue;
    }
    if (!key.empty()) blocks[key].push_back(line);
  }
  return blocks;
}

// The ink the count must give, 32 rows of 32.
inline Rows ExpectedInk(int count) {
  return ReadBlocks(kCounterIcons, kCounterIcons_size, "count")[CountText(count)];
}

// The 766-byte icon file of that ink: the head, the 4-bit pixels bottom row
// first (paper is index 7), the empty mask.
inline std::vector<std::uint8_t> ExpectedIconFile(const std::vector<std::uint8_t>& head,
                                                  const Rows& ink, int inkIndex) {
  std::vector<std::uint8_t> file = head;
  for (int y = 31; y >= 0; --y)
    for (int x = 0; x < 32; x += 2) {
      const int a = ink[y][x] == '#' ? inkIndex : 7, b = ink[y][x + 1] == '#' ? inkIndex : 7;
      file.push_back(static_cast<std::uint8_t>(a << 4 | b));
    }
  file.resize(file.size() + 128, 0);
  return file;
}

// The standard 16-colour palette, 0xRRGGBB.
inline constexpr std::array<std::uint32_t, 16> kPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

inline std::uint32_t NearestPaletteColour(std::uint32_t rgb) {
  std::uint32_t best = kPalette[0];
  long bestDistance = -1;
  for (std::uint32_t p : kPalette) {
    long d = 0;
    for (int shift : {16, 8, 0}) {
      const long diff = static_cast<long>((rgb >> shift) & 0xFF) - static_cast<long>((p >> shift) & 0xFF);
      d += diff * diff;
    }
    if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = p;
  }
  return best;
}

// A square picture, 0xRRGGBB pixels row by row from the top.
struct Picture {
  int size = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t At(int x, int y) const { return px[static_cast<std::size_t>(y * size + x)]; }
};

// Every pixel made its nearest palette colour, as a 16-colour tray shows it.
inline Picture ToPalette(Picture p) {
  for (std::uint32_t& c : p.px) c = NearestPaletteColour(c);
  return p;
}

// The 32 x 32 icon halved: each 2 x 2 block averaged, then the nearest
// palette colour.
inline Picture Halve(const Picture& icon) {
  Picture half{icon.size / 2, {}};
  for (int y = 0; y < half.size; ++y)
    for (int x = 0; x < half.size; ++x) {
      std::uint32_t sum[3] = {0, 0, 0};
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          const std::uint32_t c = icon.At(2 * x + dx, 2 * y + dy);
          for (int k = 0; k < 3; ++k) sum[k] += (c >> (16 - 8 * k)) & 0xFF;
        }
      half.px.push_back((sum[0] + 2) / 4 << 16 | (sum[1] + 2) / 4 << 8 | (sum[2] + 2) / 4);
    }
  return ToPalette(half);
}

// What the reader makes of one glyph's place: the best-matching character,
// its pixels that differ, and those of the next best.
struct GlyphRead {
  char ch = '?';
  int misses = 0;
  int runnerUpMisses = 0;
};

// Reads the count from an icon shrunk to `pic.size` pixels (16 to 32) and
// made of palette colours, `ink` on `paper`: each glyph's place, as the
// face lays out text of that length, is compared with every glyph of the
// table as it would look shrunk the same way (its share of each pixel's
// area, mixed and made the nearest palette colour).
inline std::vector<GlyphRead> ReadCount(const Picture& pic, std::uint32_t ink,
                                        std::uint32_t paper, std::size_t length) {
  const bool isSmall = length >= 3;
  const auto table = ReadBlocks(kCounterGlyphs, kCounterGlyphs_size, isSmall ? "small" : "large");
  // In cells of the 16 x 16 grid: the glyphs' distance and first column.
  const int advance = isSmall ? 5 : 8, first = isSmall ? 1 : 0;
  const int width = static_cast<int>(table.begin()->second[0].size());
  const int height = static_cast<int>(table.begin()->second.size());
  const double cellsPerPixel = 16.0 / pic.size;
  const auto mix = [&](double share) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
      const double v = share * ((ink >> shift) & 0xFF) + (1 - share) * ((paper >> shift) & 0xFF);
      out |= static_cast<std::uint32_t>(v + 0.5) << shift;
    }
    return NearestPaletteColour(out);
  };
  std::vector<GlyphRead> reads;
  for (std::size_t i = 0; i < length; ++i) {
    const int left = first + static_cast<int>(i) * advance, top = 1;
    if (left + width > 16) break;  // cut at the icon's edge
    const int x0 = static_cast<int>(left / cellsPerPixel);
    const int x1 = std::min(pic.size, static_cast<int>((left + width) / cellsPerPixel + 0.999));
    const int y0 = static_cast<int>(top / cellsPerPixel);
    const int y1 = std::min(pic.size, static_cast<int>((top + height) / cellsPerPixel + 0.999));
    std::vector<std::pair<int, char>> scores;
    for (const auto& [name, rows] : table) {
      const auto inkAt = [&](int c, int r) {
        return c >= 0 && c < width && r >= 0 && r < height && rows[r][c] == '#';
      };
      int misses = 0;
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
          // The glyph's share of the pixel's area, in 8 x 8 samples.
          int covered = 0;
          for (int sy = 0; sy < 8; ++sy)
            for (int sx = 0; sx < 8; ++sx)
              covered += inkAt(static_cast<int>((x + (sx + 0.5) / 8) * cellsPerPixel) - left,
                               static_cast<int>((y + (sy + 0.5) / 8) * cellsPerPixel) - top);
          misses += (mix(covered / 64.0) != paper) != (pic.At(x, y) != paper);
        }
      scores.emplace_back(misses, name[0]);
    }
    std::sort(scores.begin(), scores.end());
    reads.push_back({scores[0].second, scores[0].first, scores[1].first});
  }
  return reads;
}

}  // namespace tarmolin::test
