#include "icon/count_art.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "data/embedded.h"
#include "icon/ico.h"

namespace tarmolin {

namespace {

using Rows = std::vector<std::string>;  // '#' ink

// "large", "small" and "skeleton" glyphs by (set, character).
const std::map<std::pair<std::string, char>, Rows>& Glyphs() {
  static const auto table = [] {
    std::map<std::pair<std::string, char>, Rows> t;
    // Split by hand: a string stream would link the C++ locale machinery
    // into the Windows program, a megabyte of code it never needs.
    std::string_view text(reinterpret_cast<const char*>(kCounterGlyphs), kCounterGlyphs_size);
    Rows* current = nullptr;
    while (!text.empty()) {
      const std::size_t end = std::min(text.find('\n'), text.size());
      const std::string_view line = text.substr(0, end);
      text.remove_prefix(std::min(end + 1, text.size()));
      if (line.empty() || line.substr(0, 2) == "# ") continue;
      const std::size_t space = line.find(' ');
      if (space != std::string_view::npos) {
        if (space + 1 < line.size())
          current = &t[{std::string(line.substr(0, space)), line[space + 1]}];
        continue;
      }
      if (current) current->emplace_back(line);
    }
    return t;
  }();
  return table;
}

const Rows& Glyph(const char* set, char c) {
  static const Rows kNone;
  const auto& t = Glyphs();
  const auto it = t.find({set, c});
  return it == t.end() ? kNone : it->second;
}

Rows Scale(const Rows& rows, int cell) {
  Rows out;
  for (const std::string& row : rows) {
    std::string wide;
    for (char ch : row) wide.append(static_cast<std::size_t>(cell), ch);
    for (int i = 0; i < cell; ++i) out.push_back(wide);
  }
  return out;
}

// A 3 x 5 skeleton glyph as width x height pixels: the outer columns and the
// three bars `stroke` pixels thick, the middle column and the gaps the rest.
Rows Stretch(const Rows& parts, int width, int height, int stroke) {
  if (parts.size() != 5) return {};
  const int gap = height - 3 * stroke;
  const int cols[3] = {stroke, width - 2 * stroke, stroke};
  const int rows[5] = {stroke, gap / 2, stroke, gap - gap / 2, stroke};
  Rows out;
  for (int r = 0; r < 5; ++r) {
    std::string line;
    for (int c = 0; c < 3; ++c)
      line.append(static_cast<std::size_t>(std::max(0, cols[c])), parts[r][c]);
    for (int i = 0; i < rows[r]; ++i) out.push_back(line);
  }
  return out;
}

struct Placed {
  Rows rows;
  int left, top;
};

// Where each glyph goes. Up to four digits: the 16-cell design of the
// 16-px icon, a cell a pixel per 16 px of icon, centred in what is left.
// Five and six: the skeleton in whole pixels, one row from 24 px, below
// that two, the last three digits under the rest, so none is dropped.
std::vector<Placed> Layout(std::string_view text, int n) {
  const int k = static_cast<int>(text.size());
  const int cell = std::max(1, n / 16);
  const int m = (n - 16 * cell) / 2;
  std::vector<Placed> out;
  for (int i = 0; i < k; ++i) {
    const char ch = text[static_cast<std::size_t>(i)];
    if (k <= 2)
      out.push_back({Scale(Glyph("large", ch), cell), m + 8 * cell * i, m + cell});
    else if (k == 3)
      out.push_back({Scale(Glyph("small", ch), cell), m + cell + 5 * cell * i, m + cell});
    else if (k == 4)
      out.push_back({Scale(Stretch(Glyph("skeleton", ch), 3, 13, 1), cell), m + 4 * cell * i,
                     m + cell});
  }
  if (k <= 4) return out;
  if (n >= 24) {
    const int w = std::max(3, (n + 1) / k - 1);
    const int h = std::min(3 * w + 2, n - 4);
    const int x0 = (n - (k * (w + 1) - 1)) / 2, y0 = (n - h) / 2;
    for (int i = 0; i < k; ++i)
      out.push_back({Stretch(Glyph("skeleton", text[static_cast<std::size_t>(i)]), w, h,
                             std::max(1, (w + 1) / 4)),
                     x0 + (w + 1) * i, y0});
    return out;
  }
  const int top = k - 3, per = std::max(3, top);
  const int w = std::max(3, (n - 1) / per - 1);
  const int h = (n - 4) / 2;
  const int x0 = (n - (per * (w + 1) - 1)) / 2, y0 = (n - (2 * h + 2)) / 2;
  for (int i = 0; i < k; ++i) {
    const bool upper = i < top;
    const int col = upper ? per - top + i : per - 3 + i - top;
    out.push_back({Stretch(Glyph("skeleton", text[static_cast<std::size_t>(i)]), w, h, 1),
                   x0 + (w + 1) * col, upper ? y0 : y0 + h + 2});
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> DrawCount(std::string_view text, int size) {
  // No tray shows icons larger than this; a wild request draws nothing.
  if (size <= 0 || size > kMaxCountArtSize) return {};
  const int n = std::max(16, size);
  std::vector<std::uint8_t> full(static_cast<std::size_t>(n * n), 0);
  for (const Placed& g : Layout(text, n))
    for (int r = 0; r < static_cast<int>(g.rows.size()); ++r)
      for (int c = 0; c < static_cast<int>(g.rows[static_cast<std::size_t>(r)].size()); ++c) {
        const int x = g.left + c, y = g.top + r;
        if (g.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#' && x >= 0 &&
            y >= 0 && x < n && y < n)
          full[static_cast<std::size_t>(y * n + x)] = 1;
      }
  if (n == size) return full;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size * size));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      out[static_cast<std::size_t>(y * size + x)] = full[static_cast<std::size_t>(y * n + x)];
  return out;
}

IconPainter CountPainter(std::string text, int digitCode) {
  const Colour ink = CodeColour(digitCode), paper = CodeColour(kPaperCode);
  return [text = std::move(text), ink, paper](int size) {
    const std::vector<std::uint8_t> art = DrawCount(text, size);
    std::vector<Colour> out(art.size());
    std::transform(art.begin(), art.end(), out.begin(),
                   [&](std::uint8_t a) { return a ? ink : paper; });
    return out;
  };
}

}  // namespace tarmolin
