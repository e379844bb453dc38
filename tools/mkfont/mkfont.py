#!/usr/bin/python3
"""mkfont - makes the counter icon's font face and the icons it must give.

    mkfont.py FONT.ttf ICONS.txt

The count is drawn for each icon size from the glyphs of glyphs.txt, as
layout() below places them (the program's icon/count_art.cpp places them the
same way; a test holds the two together through ICONS.txt):

  up to two digits and "<1": the "large" cells, a cell a pixel per 16 px of
      icon, the 16-cell design centred in what is left over;
  three digits: the "small" cells, likewise;
  four digits: the skeleton stretched to 3 x 13 cells, likewise;
  five and six digits: the skeleton stretched in whole pixels, in one row
      at 24 px and more, below that in two rows, the last three digits
      under the others (as "10 000" is written), so that every digit stays.

FONT.ttf (data/counter.ttf): "Tarmolin Counter" Bold, the face the program
prints the 32 x 32 icon with, at 96 DPI and a whole-pixel em: 20 pt = 27 px
for up to two digits (the ordinary code points), 16 pt = 21 px for more,
with a set of digits for each length (three: U+E030..E039, four: U+E130..,
five: U+E230.., six and more: U+E330..). Each glyph is the rectangles of
its 32-px layout, placed relative to the pen, in unitsPerEm = 27 * 21 = 567
units (21 a pixel at 27 px, 27 at 21 px), so every edge falls on a pixel
at its size without hinting. The ascent, 567 units, puts the baseline on a
whole pixel at both sizes.

ICONS.txt (tests/data/counter-icons.txt): the ink of each count of the
tests' table at each size of their table.

Everything comes from glyphs.txt and the constants below, with fixed
timestamps, so the bytes are the same on every run.
"""
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.ttProgram import Program

UNITS_PER_EM = 27 * 21
ASCENT = UNITS_PER_EM           # 27 px at 20 pt, 21 px at 16 pt
DESCENT = 12 * 21               # 12 px at 20 pt: room for the glyphs' feet
FILE_ICON = 32                  # the icon file's size
# digits in the count -> (pixels per em, code point offset of the digits)
FONT_SETS = {2: (27, 0), 3: (21, 0xE000), 4: (21, 0xE100), 5: (21, 0xE200), 6: (21, 0xE300)}
TIMESTAMP = 3_880_742_400       # 2026-12-13 00:00 UTC, seconds since 1904
COUNTS = [0, 7, 42, 99, 100, 111, 130, 188, 999, 1000, 1440, 9999, 10000, 99999, 525600]
SIZES = [16, 20, 22, 24, 32, 48]


def read_glyphs(path):
    glyphs, key = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("# "):
                continue
            if " " in line:
                size, char = line.split(" ")
                key = (size, char)
                glyphs[key] = []
            else:
                glyphs[key].append(line)
    return glyphs


def scale(rows, cell):
    """Rows of cells as rows of pixels, `cell` pixels a cell."""
    return ["".join(ch * cell for ch in row) for row in rows for _ in range(cell)]


def stretch(parts, width, height, stroke):
    """A 3 x 5 skeleton glyph as width x height pixels: outer columns and the
    three bars `stroke` pixels thick, the middle and the gaps the rest."""
    gap = height - 3 * stroke
    cols = [stroke, width - 2 * stroke, stroke]
    rows = [stroke, gap // 2, stroke, gap - gap // 2, stroke]
    out = []
    for r, h in enumerate(rows):
        out.extend(["".join(parts[r][c] * cols[c] for c in range(3))] * h)
    return out


def layout(glyphs, text, n):
    """The glyphs of text in an n x n icon: (pixel rows, left, top) each."""
    k = len(text)
    cell = max(1, n // 16)
    m = (n - 16 * cell) // 2
    if k <= 2:
        return [(scale(glyphs[("large", ch)], cell), m + 8 * cell * i, m + cell)
                for i, ch in enumerate(text)]
    if k == 3:
        return [(scale(glyphs[("small", ch)], cell), m + cell + 5 * cell * i, m + cell)
                for i, ch in enumerate(text)]
    if k == 4:
        return [(scale(stretch(glyphs[("skeleton", ch)], 3, 13, 1), cell),
                 m + 4 * cell * i, m + cell) for i, ch in enumerate(text)]
    if n >= 24:
        w = max(3, (n + 1) // k - 1)
        h = min(3 * w + 2, n - 4)
        x0, y0 = (n - (k * (w + 1) - 1)) // 2, (n - h) // 2
        return [(stretch(glyphs[("skeleton", ch)], w, h, max(1, (w + 1) // 4)), x0 + (w + 1) * i, y0)
                for i, ch in enumerate(text)]
    top = k - 3
    per = max(3, top)
    w = max(3, (n - 1) // per - 1)
    h = (n - 4) // 2
    x0, y0 = (n - (per * (w + 1) - 1)) // 2, (n - (2 * h + 2)) // 2
    out = []
    for i, ch in enumerate(text):
        col, y = (per - top + i, y0) if i < top else (per - 3 + i - top, y0 + h + 2)
        out.append((stretch(glyphs[("skeleton", ch)], w, h, 1), x0 + (w + 1) * col, y))
    return out


def icon_ink(glyphs, text, n):
    """The n x n ink of text."""
    ink = [["."] * n for _ in range(n)]
    for rows, left, top in layout(glyphs, text, n):
        for r, row in enumerate(rows):
            for c, px in enumerate(row):
                if px == "#" and 0 <= top + r < n and 0 <= left + c < n:
                    ink[top + r][left + c] = "#"
    return ["".join(row) for row in ink]


def outline(rows, left, top, ppem):
    """Pixel rows as rectangles, one per horizontal run, for a glyph whose
    top-left pixel is (left, top) from the pen at the em's top."""
    u = UNITS_PER_EM // ppem
    baseline_px = ASCENT // u
    pen = TTGlyphPen(None)
    for r, row in enumerate(rows):
        y_top = (baseline_px - top - r) * u
        c = 0
        while c < len(row):
            if row[c] != "#":
                c += 1
                continue
            start = c
            while c < len(row) and row[c] == "#":
                c += 1
            x_left, x_right = (left + start) * u, (left + c) * u
            # Clockwise: TrueType's filled direction.
            pen.moveTo((x_left, y_top - u))
            pen.lineTo((x_left, y_top))
            pen.lineTo((x_right, y_top))
            pen.lineTo((x_right, y_top - u))
            pen.closePath()
    return pen.glyph()


def build_font(glyphs, out):
    order = [".notdef", "space"]
    cmap = {0x20: "space"}
    glyf = {".notdef": TTGlyphPen(None).glyph(), "space": TTGlyphPen(None).glyph()}
    metrics = {".notdef": (16 * 21, 0), "space": (16 * 21, 0)}
    for k, (ppem, offset) in FONT_SETS.items():
        u = UNITS_PER_EM // ppem
        chars = "0123456789" + ("<" if k == 2 else "")
        for ch in chars:
            # The glyph's place in a count of k such glyphs; the pen moves
            # from one glyph's place to the next.
            placed = layout(glyphs, ch * k, FILE_ICON)
            rows, left, top = placed[0]
            advance = placed[1][1] - left
            name = ("less" if ch == "<" else "digit" + ch) + ("" if k == 2 else ".%d" % k)
            order.append(name)
            cmap[ord(ch) + offset] = name
            glyf[name] = outline(rows, left, top, ppem)
            metrics[name] = (advance * u, 0)
    for name, g in glyf.items():  # left side bearing = the glyph's xMin
        if g.numberOfContours:
            g.recalcBounds(None)
        metrics[name] = (metrics[name][0], getattr(g, "xMin", 0))

    fb = FontBuilder(UNITS_PER_EM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyf)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({
        "familyName": "Tarmolin Counter",
        "styleName": "Bold",
        "uniqueFontIdentifier": "Tarmolin Counter Bold 2.0",
        "fullName": "Tarmolin Counter Bold",
        "psName": "TarmolinCounter-Bold",
        "version": "Version 2.000",
    })
    fb.setupOS2(
        version=4, usWeightClass=700, achVendID="NONE",
        # bold, and the typo metrics are the ones to use
        fsSelection=(1 << 5) | (1 << 7),
        sTypoAscender=ASCENT, sTypoDescender=-DESCENT, sTypoLineGap=0,
        usWinAscent=ASCENT, usWinDescent=DESCENT,
        sxHeight=0, sCapHeight=ASCENT,
        ulCodePageRange1=1)
    fb.setupPost()
    # A control value program that does nothing: a TrueType face without any
    # program is taken by FreeType (Linux, Wine) for an unhinted one and
    # given to its auto-hinter, which moves the edges off the pixel grid.
    prep = newTable("prep")
    prep.program = Program()
    prep.program.fromAssembly(["PUSHB[ ]", "0", "POP[ ]"])
    fb.font["prep"] = prep
    fb.setupHead(unitsPerEm=UNITS_PER_EM, created=TIMESTAMP, modified=TIMESTAMP,
                 macStyle=1, fontRevision=2.0)
    fb.font.recalcTimestamp = False
    fb.save(out)


def count_text(count):
    return "<1" if count == 0 else str(count)


def build_icons(glyphs, out):
    lines = ["# The ink of the counter icon at each count and size, as",
             "# tools/mkfont/mkfont.py draws it from tools/mkfont/glyphs.txt:",
             "# \"icon TEXT SIZE\", then SIZE rows of SIZE pixels."]
    for count in COUNTS:
        for n in SIZES:
            lines.append("icon %s %d" % (count_text(count), n))
            lines.extend(icon_ink(glyphs, count_text(count), n))
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    glyphs = read_glyphs(os.path.join(os.path.dirname(os.path.abspath(__file__)), "glyphs.txt"))
    build_font(glyphs, sys.argv[1])
    build_icons(glyphs, sys.argv[2])


if __name__ == "__main__":
    main()
