// The counter icon as the tests of both platforms check it: the ink each
// count must give at each size (tests/data/counter-icons.txt), the icon file
// the 32-px ink makes, and a reader that finds the glyphs in a picture and
// recognises each one from the face's glyph table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/embedded.h"

namespace tarmolin {
extern const unsigned char kCounterIcons[];
extern const std::size_t kCounterIcons_size;
}  // namespace tarmolin

namespace tarmolin::test {

using Rows = std::vector<std::string>;  // '#' ink, '.' paper

// The counts the icon is checked at, with the palette index of their digits
// (the colour band of the count after the tick's increase), and the sizes.
struct CounterCase {
  int count;
  int inkIndex;
};
inline constexpr CounterCase kCounterCases[] = {
    {0, 2},    {7, 2},     {42, 2},    {99, 1},    {100, 1},    {111, 1},   {130, 1},      {188, 1},
    {999, 1}, {1000, 1}, {1440, 1}, {9999, 1}, {10000, 1}, {99999, 1}, {525600, 1}};
inline constexpr int kIconSizes[] = {16, 20, 22, 24, 32, 48};

inline std::string CountText(int count) { return count == 0 ? "<1" : std::to_string(count); }

// "KEYWORD REST" lines followed by rows, from an embedded text file; lines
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

// The ink the count must give at `size` px, `size` rows of `size`.
inline Rows ExpectedInk(int count, int size = 32) {
  static const auto icons = ReadBlocks(kCounterIcons, kCounterIcons_size, "icon");
  const auto it = icons.find(CountText(count) + " " + std::to_string(size));
  return it == icons.end() ? Rows{} : it->second;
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
inline constexpr std::uint32_t kPaperRgb = 0xC0C0C0;

// A square picture, 0xRRGGBB pixels row by row from the top.
struct Picture {
  int size = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t At(int x, int y) const { return px[static_cast<std::size_t>(y * size + x)]; }
};

// The colours a picture holds.
inline std::set<std::uint32_t> Colours(const Picture& p) {
  return {p.px.begin(), p.px.end()};
}

// Every pixel that is not the paper is ink.
inline Rows InkOf(const Picture& p, std::uint32_t paper = kPaperRgb) {
  Rows rows(static_cast<std::size_t>(p.size), std::string(static_cast<std::size_t>(p.size), '.'));
  for (int y = 0; y < p.size; ++y)
    for (int x = 0; x < p.size; ++x)
      if (p.At(x, y) != paper) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
  return rows;
}

inline std::string Art(const Rows& rows) {
  std::string s;
  for (const std::string& r : rows) s += "\n" + r;
  return s;
}

// --- The reader ------------------------------------------------------------
//
// It knows the glyphs' designs but not where the icon puts them: it cuts
// the picture into lines of ink (runs of rows with ink) and each line into
// glyphs (runs of columns with ink), and takes a glyph for a character only
// if it is exactly that character's design at some size (the "large" and
// "small" cells scaled 1 to 8 times, the 3 x 5 skeleton stretched to any
// width, height and stroke) and no other character's. Glyphs that touch, a
// pixel too many or too few, or a shape two characters share read as '?'.

namespace reader {

inline Rows Trim(const Rows& rows) {
  int top = -1, bottom = -1, left = 1 << 20, right = -1;
  for (int y = 0; y < static_cast<int>(rows.size()); ++y)
    for (int x = 0; x < static_cast<int>(rows[static_cast<std::size_t>(y)].size()); ++x)
      if (rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '#') {
        if (top < 0) top = y;
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, x);
      }
  Rows out;
  for (int y = top; top >= 0 && y <= bottom; ++y)
    out.push_back(rows[static_cast<std::size_t>(y)].substr(static_cast<std::size_t>(left),
                                                           static_cast<std::size_t>(right - left + 1)));
  return out;
}

inline Rows Scale(const Rows& rows, int cell) {
  Rows out;
  for (const std::string& row : rows) {
    std::string wide;
    for (char ch : row) wide.append(static_cast<std::size_t>(cell), ch);
    for (int i = 0; i < cell; ++i) out.push_back(wide);
  }
  return out;
}

inline Rows Stretch(const Rows& parts, int width, int height, int stroke) {
  const int gap = height - 3 * stroke;
  const int cols[3] = {stroke, width - 2 * stroke, stroke};
  const int rows[5] = {stroke, gap / 2, stroke, gap - gap / 2, stroke};
  Rows out;
  for (int r = 0; r < 5; ++r) {
    std::string line;
    for (int c = 0; c < 3; ++c) line.append(static_cast<std::size_t>(cols[c]), parts[r][c]);
    for (int i = 0; i < rows[r]; ++i) out.push_back(line);
  }
  return out;
}

// The characters whose drawing, trimmed, is exactly `glyph`: the "large"
// and "small" designs at 1 to 8 pixels a cell (96-px pictures use 6), and the skeleton at every
// stretch of that height (a skeleton digit's ink spans its full height, and
// its width unless it is the one-stroke "1").
inline std::set<char> Matches(const Rows& glyph) {
  static const auto designs = [] {
    std::map<std::string, std::map<std::string, Rows>> d;
    for (const char* set : {"large", "small", "skeleton"})
      d[set] = ReadBlocks(kCounterGlyphs, kCounterGlyphs_size, set);
    return d;
  }();
  std::set<char> found;
  if (glyph.empty()) return found;
  const int h = static_cast<int>(glyph.size()), w = static_cast<int>(glyph[0].size());
  for (const char* set : {"large", "small"})
    for (const auto& [ch, rows] : designs.at(set))
      for (int cell = 1; cell <= 8; ++cell)
        if (Trim(Scale(rows, cell)) == glyph) found.insert(ch[0]);
  for (const auto& [ch, parts] : designs.at("skeleton"))
    for (int s = 1; 3 * s + 2 <= h; ++s)
      for (int width : {w, 2 * s + 1})
        if (width >= 2 * s + 1 && Trim(Stretch(parts, width, h, s)) == glyph) found.insert(ch[0]);
  return found;
}

}  // namespace reader

// The text a picture's ink shows, line by line, left to right; '?' for a
// glyph that is no character, or could be more than one.
inline std::string ReadText(const Rows& ink) {
  const int height = static_cast<int>(ink.size());
  const int width = height ? static_cast<int>(ink[0].size()) : 0;
  const auto rowHasInk = [&](int y) { return ink[static_cast<std::size_t>(y)].find('#') != std::string::npos; };
  std::string text;
  for (int y = 0; y < height;) {
    if (!rowHasInk(y)) {
      ++y;
      continue;
    }
    int y1 = y;
    while (y1 < height && rowHasInk(y1)) ++y1;
    const auto colHasInk = [&](int x) {
      for (int r = y; r < y1; ++r)
        if (ink[static_cast<std::size_t>(r)][static_cast<std::size_t>(x)] == '#') return true;
      return false;
    };
    for (int x = 0; x < width;) {
      if (!colHasInk(x)) {
        ++x;
        continue;
      }
      int x1 = x;
      while (x1 < width && colHasInk(x1)) ++x1;
      Rows glyph;
      for (int r = y; r < y1; ++r)
        glyph.push_back(ink[static_cast<std::size_t>(r)].substr(static_cast<std::size_t>(x),
                                                                static_cast<std::size_t>(x1 - x)));
      const std::set<char> matches = reader::Matches(reader::Trim(glyph));
      text += matches.size() == 1 ? *matches.begin() : '?';
      x = x1;
    }
    y = y1;
  }
  return text;
}

}  // namespace tarmolin::test
