#!/usr/bin/python3
"""mkfont - makes the counter icon's font face and the icons it must give.

    mkfont.py FONT.ttf ICONS.txt

FONT.ttf (data/counter.ttf): "Tarmolin Counter" Bold, a TrueType face whose
digits and "<" are the cells of glyphs.txt drawn as rectangles on the pixel
grid of the two sizes the program prints at (96 DPI, whole-pixel em):

  20 pt = 27 px em: "<1" and up to two digits, at the ordinary code points;
  16 pt = 21 px em: three digits and more, the digits at U+E030..U+E039.

One scaled outline cannot land on whole pixels at both 27 and 21 px (the
ratio is 9/7), so the face holds a set of digits for each size, both in
unitsPerEm = 27 * 21 = 567 units: 21 units per pixel at 27 px, 27 at 21 px.
The backends print counts of three digits and more with the second set.
The ascent, 567 units, puts the baseline on a whole pixel at both sizes;
since the count is printed with its cell's top at the icon's top, every
glyph's pixels are fixed, with no hinting.

ICONS.txt (tests/data/counter-icons.txt): the 32 x 32 ink of each count in
the backend tests' table, as both backends must draw it.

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
CELL_PX = 2
TOP_CELL = 1                    # glyph tops on the icon's cell row 1
# name: (pixels per em, advance in cells, cells of space before each glyph,
#        code point offset of the digits); either way the ink of two or
#        three digits ends at pixel column 29
SIZES = {"large": (27, 8, 0, 0), "small": (21, 5, 1, 0xE000)}
TIMESTAMP = 3_880_742_400       # 2026-12-13 00:00 UTC, seconds since 1904
COUNTS = [0, 7, 42, 99, 100, 111, 130, 188, 999]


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


def units_per_px(size):
    return UNITS_PER_EM // SIZES[size][0]


def outline(size, rows):
    """The glyph's ink cells as rectangles, one per horizontal run."""
    u = units_per_px(size)
    baseline_px = ASCENT // u
    pen = TTGlyphPen(None)
    for r, row in enumerate(rows):
        top = (baseline_px - CELL_PX * (TOP_CELL + r)) * u
        bottom = top - CELL_PX * u
        c = 0
        while c < len(row):
            if row[c] != "#":
                c += 1
                continue
            start = c
            while c < len(row) and row[c] == "#":
                c += 1
            left = CELL_PX * (SIZES[size][2] + start) * u
            right = CELL_PX * (SIZES[size][2] + c) * u
            # Clockwise: TrueType's filled direction.
            pen.moveTo((left, bottom))
            pen.lineTo((left, top))
            pen.lineTo((right, top))
            pen.lineTo((right, bottom))
            pen.closePath()
    return pen.glyph()


def glyph_name(size, char):
    base = "less" if char == "<" else "digit" + char
    return base if size == "large" else base + ".small"


def build_font(glyphs, out):
    order = [".notdef", "space"]
    cmap = {0x20: "space"}
    glyf = {".notdef": TTGlyphPen(None).glyph(), "space": TTGlyphPen(None).glyph()}
    advance_large = SIZES["large"][1] * CELL_PX * units_per_px("large")
    metrics = {".notdef": (advance_large, 0), "space": (advance_large, 0)}
    for (size, char), rows in glyphs.items():
        name = glyph_name(size, char)
        order.append(name)
        cmap[ord(char) + SIZES[size][3]] = name
        glyf[name] = outline(size, rows)
        metrics[name] = (SIZES[size][1] * CELL_PX * units_per_px(size), 0)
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
        "uniqueFontIdentifier": "Tarmolin Counter Bold 1.0",
        "fullName": "Tarmolin Counter Bold",
        "psName": "TarmolinCounter-Bold",
        "version": "Version 1.000",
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
                 macStyle=1, fontRevision=1.0)
    fb.font.recalcTimestamp = False
    fb.save(out)


def count_text(count):
    return "<1" if count == 0 else str(count)


def icon_ink(glyphs, text):
    """The 32 x 32 ink of text printed at the icon's top-left corner."""
    size = "large" if len(text) <= 2 else "small"
    advance = SIZES[size][1]
    ink = [["."] * 32 for _ in range(32)]
    for i, char in enumerate(text):
        for r, row in enumerate(glyphs[(size, char)]):
            for c, cell in enumerate(row):
                if cell != "#":
                    continue
                x = CELL_PX * (SIZES[size][2] + i * advance + c)
                y = CELL_PX * (TOP_CELL + r)
                for dy in range(CELL_PX):
                    for dx in range(CELL_PX):
                        if x + dx < 32 and y + dy < 32:
                            ink[y + dy][x + dx] = "#"
    return ["".join(row) for row in ink]


def build_icons(glyphs, out):
    lines = ["# The ink of the 32 x 32 counter icon at each count, as",
             "# tools/mkfont/mkfont.py draws it from the glyphs of data/counter.ttf."]
    for count in COUNTS:
        lines.append("count " + count_text(count))
        lines.extend(icon_ink(glyphs, count_text(count)))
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
