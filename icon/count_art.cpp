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

// A 3 x 5 skeleton glyph as width x height pixels: the outer columns and the
// three bars `stroke` pixels thick, the middle column and the gaps the rest.
// A glyph whose outer columns hold ink only in the top and bottom bars (the
// "1") is a stem: its middle column is the stroke, centred, and the outer
// columns take the rest, so its stem is as thin as every other stroke.
Rows Stretch(const Rows& parts, int width, int height, int stroke) {
  if (parts.size() != 5) return {};
  bool stem = true;
  for (int r = 1; r <= 3; ++r)
    stem = stem && parts[static_cast<std::size_t>(r)][0] != '#' &&
           parts[static_cast<std::size_t>(r)][2] != '#';
  const int gap = height - 3 * stroke;
  const int side = (width - stroke) / 2;
  const int cols[3] = {stem ? side : stroke, stem ? stroke : width - 2 * stroke,
                       stem ? width - stroke - side : stroke};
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

// The "large" and "small" designs on the 16 x 16 cell grid: one pixel a
// cell, centred, up to 25 px (the small trays' sharp one-pixel strokes);
// from 26 px the grid spans the icon, cell i starting at pixel i * n / 16,
// so the digits grow with every size and stay whole cells.
std::vector<Placed> CellLayout(std::string_view text, int n) {
  const int k = static_cast<int>(text.size());
  const bool spans = n >= 26;
  const int m = spans ? 0 : (n - 16) / 2;
  const auto edge = [&](int cell) { return spans ? cell * n / 16 : m + cell; };
  std::vector<Placed> out;
  for (int i = 0; i < k; ++i) {
    const Rows& g = Glyph(k <= 2 ? "large" : "small", text[static_cast<std::size_t>(i)]);
    const int cx = k <= 2 ? 8 * i : 1 + 5 * i, cy = 1;
    Rows rows;
    for (int r = 0; r < static_cast<int>(g.size()); ++r) {
      std::string line;
      const std::string& cells = g[static_cast<std::size_t>(r)];
      for (int c = 0; c < static_cast<int>(cells.size()); ++c)
        line.append(static_cast<std::size_t>(edge(cx + c + 1) - edge(cx + c)),
                    cells[static_cast<std::size_t>(c)]);
      for (int y = edge(cy + r); y < edge(cy + r + 1); ++y) rows.push_back(line);
    }
    out.push_back({std::move(rows), edge(cx), edge(cy)});
  }
  return out;
}

// A skeleton glyph's stroke, and the gap between digits: a fifth of its
// width, a whole pixel at least.
int StrokeFor(int width) { return std::max(1, (width + 1) / 5); }

// The skeleton digits as large as the icon allows: for each number of rows,
// the widest glyph whose row fits (a gap of one stroke between digits), the
// height the rows leave, and the proportions kept between 1:4 and 2:3. More
// rows win only by a clear margin, since one row reads most naturally.
// Rows are right-aligned and full from the bottom ("100" over "0000"), read
// top to bottom. Nothing when even the smallest glyph (3 x 5) cannot fit.
std::vector<Placed> SkeletonLayout(std::string_view text, int n) {
  const int k = static_cast<int>(text.size());
  if (k == 0) return {};
  const int margin = n >= 16 ? 1 : 0;
  struct Choice {
    int rows = 0, per = 0, w = 0, h = 0, stroke = 1;
  } best;
  long bestScore = 0;
  for (int r = 1; r <= k; ++r) {
    const int per = (k + r - 1) / r;
    if (r > 1 && (k + per - 1) / per < r) continue;  // the same as fewer rows
    int w = 0, stroke = 1;
    for (int cand = n; cand >= 3; --cand)
      if (per * cand + (per - 1) * StrokeFor(cand) <= n) {
        w = cand;
        stroke = StrokeFor(cand);
        break;
      }
    if (w < 3) continue;
    const int rowGap = stroke + 1;
    int h = (n - 2 * margin - (r - 1) * rowGap) / r;
    h = std::min(h, 4 * w + 1);
    if (h < 5) continue;
    w = std::min(w, std::max(3, (2 * h) / 3));
    stroke = std::max(1, std::min(StrokeFor(w), (h - 2) / 3));
    const long score = static_cast<long>(w) * h * (r == 1 ? 5 : 4);
    if (score > bestScore) {
      bestScore = score;
      best = {r, per, w, h, stroke};
    }
  }
  if (best.rows == 0) return {};
  const int gap = best.stroke;
  const int rowGap = best.stroke + 1;
  const int width = best.per * best.w + (best.per - 1) * gap;
  const int height = best.rows * best.h + (best.rows - 1) * rowGap;
  const int x0 = (n - width) / 2, y0 = (n - height) / 2;
  std::vector<Placed> out;
  for (int i = 0; i < k; ++i) {
    // Digit i counted from the right: its row from the bottom and its place
    // from the right edge of the rows.
    const int fromRight = k - 1 - i;
    const int row = best.rows - 1 - fromRight / best.per;
    const int col = best.per - 1 - fromRight % best.per;
    out.push_back({Stretch(Glyph("skeleton", text[static_cast<std::size_t>(i)]), best.w, best.h,
                           best.stroke),
                   x0 + col * (best.w + gap), y0 + row * (best.h + rowGap)});
  }
  return out;
}

// Where each glyph goes: up to three characters on the cell grid from
// 16 px, everything else as skeleton digits.
std::vector<Placed> Layout(std::string_view text, int n) {
  if (text.size() <= 3 && n >= 16) return CellLayout(text, n);
  return SkeletonLayout(text, n);
}

// Too many digits for the size: a cross over the whole icon, which no
// reader can take for a number.
void MarkCut(std::vector<std::uint8_t>& ink, int n) {
  for (int i = 0; i < n; ++i) {
    ink[static_cast<std::size_t>(i * n + i)] = 1;
    ink[static_cast<std::size_t>(i * n + (n - 1 - i))] = 1;
  }
}

}  // namespace

std::vector<std::uint8_t> DrawCount(std::string_view text, int size) {
  // No tray shows icons larger than this; a wild request draws nothing.
  if (size <= 0 || size > kMaxCountArtSize) return {};
  const int n = size;
  std::vector<std::uint8_t> ink(static_cast<std::size_t>(n * n), 0);
  const std::vector<Placed> placed = Layout(text, n);
  if (placed.empty() && !text.empty()) {
    MarkCut(ink, n);
    return ink;
  }
  for (const Placed& g : placed)
    for (int r = 0; r < static_cast<int>(g.rows.size()); ++r)
      for (int c = 0; c < static_cast<int>(g.rows[static_cast<std::size_t>(r)].size()); ++c) {
        const int x = g.left + c, y = g.top + r;
        if (g.rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] == '#' && x >= 0 &&
            y >= 0 && x < n && y < n)
          ink[static_cast<std::size_t>(y * n + x)] = 1;
      }
  return ink;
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
