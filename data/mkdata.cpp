// mkdata - writes the generated data files:
//   DATADIR/h.dat     the 126-byte head (directory, bitmap header, palette)
//                     of wait.ico
//   DATADIR/wait.ico  32x32 design-time icon: yellow square reading "WA"
//                     over "IT"
//   DATADIR/stop.ico  About-window stop sign, drawn for each size a window
//                     asks for at 100 % to 300 % (16 to 96 pixels) in one file
//   TESTDIR/counter-icons.txt  the count's pictures the tests hold: the ink
//                     of each count of the table at each size, as the
//                     program draws it from data/glyphs.txt
//
// Everything is drawn from the bitmaps below and the glyph table, so the
// output is identical byte for byte on every run and platform.
//
// Usage: mkdata DATADIR TESTDIR

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "icon/count_art.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void put8(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFFu));
}

void put16(Bytes& out, unsigned value) {
    put8(out, value);
    put8(out, value >> 8);
}

void put32(Bytes& out, std::uint32_t value) {
    put16(out, value & 0xFFFFu);
    put16(out, value >> 16);
}

// Standard 16-colour palette, in the blue, green, red order the file wants.
struct Bgr {
    std::uint8_t b, g, r;
};
constexpr std::array<Bgr, 16> kPalette = {{
    {0x00, 0x00, 0x00},  //  0 black
    {0x00, 0x00, 0x80},  //  1 dark red
    {0x00, 0x80, 0x00},  //  2 dark green
    {0x00, 0x80, 0x80},  //  3 dark yellow
    {0x80, 0x00, 0x00},  //  4 dark blue
    {0x80, 0x00, 0x80},  //  5 dark magenta
    {0x80, 0x80, 0x00},  //  6 dark cyan
    {0xC0, 0xC0, 0xC0},  //  7 light grey
    {0x80, 0x80, 0x80},  //  8 dark grey
    {0x00, 0x00, 0xFF},  //  9 red
    {0x00, 0xFF, 0x00},  // 10 green
    {0x00, 0xFF, 0xFF},  // 11 yellow
    {0xFF, 0x00, 0x00},  // 12 blue
    {0xFF, 0x00, 0xFF},  // 13 magenta
    {0xFF, 0xFF, 0x00},  // 14 cyan
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

constexpr std::uint8_t kBlack = 0;
constexpr std::uint8_t kDarkRed = 1;
constexpr std::uint8_t kYellow = 11;
constexpr std::uint8_t kWhite = 15;

constexpr unsigned kBitsPerPixel = 4;
constexpr std::size_t kDirSize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kInfoHeaderSize = 40;
constexpr std::size_t kPaletteSize = kPalette.size() * 4;

// A paletted picture with a per-pixel transparency flag; (0, 0) is top left.
struct Image {
    int width;
    int height;
    std::vector<std::uint8_t> color;
    std::vector<bool> transparent;

    Image(int w, int h, std::uint8_t fill)
        : width(w), height(h),
          color(static_cast<std::size_t>(w * h), fill),
          transparent(static_cast<std::size_t>(w * h), false) {}

    std::size_t at(int x, int y) const {
        return static_cast<std::size_t>(y * width + x);
    }
};

// Glyph rows, 'X' = ink. All rows of a glyph have the same length.
using Glyph = std::vector<std::string_view>;

int glyphWidth(const Glyph& g) { return static_cast<int>(g.front().size()); }

void stamp(Image& img, const Glyph& g, int left, int top, std::uint8_t ink) {
    for (int row = 0; row < static_cast<int>(g.size()); ++row) {
        const std::string_view line = g[static_cast<std::size_t>(row)];
        for (int col = 0; col < static_cast<int>(line.size()); ++col) {
            if (line[static_cast<std::size_t>(col)] == 'X') {
                img.color[img.at(left + col, top + row)] = ink;
            }
        }
    }
}

// Draws glyphs side by side with `gap` columns between them, centred
// horizontally (an odd leftover column goes to the right-hand side).
void drawWord(Image& img, std::initializer_list<const Glyph*> glyphs, int top,
              int gap, std::uint8_t ink) {
    int total = -gap;
    for (const Glyph* g : glyphs) {
        total += glyphWidth(*g) + gap;
    }
    int left = (img.width - total) / 2;
    for (const Glyph* g : glyphs) {
        stamp(img, *g, left, top, ink);
        left += glyphWidth(*g) + gap;
    }
}

// Bitmap rows are padded to a multiple of 4 bytes.
std::size_t rowStride(int width, unsigned bitsPerPixel) {
    return (static_cast<std::size_t>(width) * bitsPerPixel + 31) / 32 * 4;
}

std::size_t xorSize(const Image& img) {
    return rowStride(img.width, kBitsPerPixel) * static_cast<std::size_t>(img.height);
}

std::size_t andSize(const Image& img) {
    return rowStride(img.width, 1) * static_cast<std::size_t>(img.height);
}

std::size_t resourceSize(const Image& img) {
    return kInfoHeaderSize + kPaletteSize + xorSize(img) + andSize(img);
}

// Header, palette, colour bitmap and mask of one image; both bitmaps are
// stored bottom row first.
void appendImage(Bytes& out, const Image& img) {
    put32(out, kInfoHeaderSize);
    put32(out, static_cast<std::uint32_t>(img.width));
    put32(out, static_cast<std::uint32_t>(img.height * 2));  // colour + mask
    put16(out, 1);
    put16(out, kBitsPerPixel);
    put32(out, 0);  // uncompressed
    put32(out, static_cast<std::uint32_t>(xorSize(img) + andSize(img)));
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);

    for (const Bgr& c : kPalette) {
        put8(out, c.b);
        put8(out, c.g);
        put8(out, c.r);
        put8(out, 0);
    }

    const std::size_t colorStride = rowStride(img.width, kBitsPerPixel);
    for (int y = img.height - 1; y >= 0; --y) {
        Bytes row(colorStride, 0);
        for (int x = 0; x < img.width; ++x) {
            const unsigned shift = (x % 2 == 0) ? 4 : 0;  // left pixel high
            row[static_cast<std::size_t>(x / 2)] |=
                static_cast<std::uint8_t>(img.color[img.at(x, y)] << shift);
        }
        out.insert(out.end(), row.begin(), row.end());
    }

    const std::size_t maskStride = rowStride(img.width, 1);
    for (int y = img.height - 1; y >= 0; --y) {
        Bytes row(maskStride, 0);
        for (int x = 0; x < img.width; ++x) {
            if (img.transparent[img.at(x, y)]) {
                row[static_cast<std::size_t>(x / 8)] |=
                    static_cast<std::uint8_t>(0x80u >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
}

// wait.ico's directory entry carries 0 for planes and depth (readers then
// take them from the bitmap header); h.dat pins those exact bytes, so the
// choice has to stay.
enum class EntryDepth { Zero, Declared };

Bytes makeIcon(const std::vector<Image>& images, EntryDepth depth) {
    Bytes out;
    put16(out, 0);  // reserved
    put16(out, 1);  // icon
    put16(out, static_cast<unsigned>(images.size()));

    std::size_t offset = kDirSize + kEntrySize * images.size();
    for (const Image& img : images) {
        put8(out, static_cast<unsigned>(img.width));
        put8(out, static_cast<unsigned>(img.height));
        put8(out, 1u << kBitsPerPixel);
        put8(out, 0);
        put16(out, depth == EntryDepth::Declared ? 1 : 0);
        put16(out, depth == EntryDepth::Declared ? kBitsPerPixel : 0);
        put32(out, static_cast<std::uint32_t>(resourceSize(img)));
        put32(out, static_cast<std::uint32_t>(offset));
        offset += resourceSize(img);
    }
    for (const Image& img : images) {
        appendImage(out, img);
    }
    return out;
}

// ---- wait.ico -----------------------------------------------------------
// 11 rows tall, 2 px strokes.

const Glyph kBigW = {
    "XX.........XX",
    "XX.........XX",
    "XX.........XX",
    "XX....X....XX",
    "XX...XXX...XX",
    "XX..XXXXX..XX",
    "XX.XXX.XXX.XX",
    "XXXXX...XXXXX",
    "XXXX.....XXXX",
    "XXX.......XXX",
    "XX.........XX",
};

const Glyph kBigA = {
    ".....XXX.....",
    "....XXXXX....",
    "....XX.XX....",
    "...XX...XX...",
    "...XX...XX...",
    "..XX.....XX..",
    "..XX.....XX..",
    ".XXXXXXXXXXX.",
    ".XXXXXXXXXXX.",
    "XX.........XX",
    "XX.........XX",
};

const Glyph kBigI = {
    "XXXXXXXXXX",
    "XXXXXXXXXX",
    "....XX....",
    "....XX....",
    "....XX....",
    "....XX....",
    "....XX....",
    "....XX....",
    "....XX....",
    "XXXXXXXXXX",
    "XXXXXXXXXX",
};

const Glyph kBigT = {
    "XXXXXXXXXXXX",
    "XXXXXXXXXXXX",
    ".....XX.....",
    ".....XX.....",
    ".....XX.....",
    ".....XX.....",
    ".....XX.....",
    ".....XX.....",
    ".....XX.....",
    ".....XX.....",
    ".....XX.....",
};

Image makeWait() {
    Image img(32, 32, kYellow);
    drawWord(img, {&kBigW, &kBigA}, 2, 2, kDarkRed);
    drawWord(img, {&kBigI, &kBigT}, 19, 2, kDarkRed);
    return img;
}

// ---- stop.ico -----------------------------------------------------------

// 5x9 letters for the 32x32 sign.
const Glyph kMidS = {
    ".XXX.",
    "X...X",
    "X....",
    "X....",
    ".XXX.",
    "....X",
    "....X",
    "X...X",
    ".XXX.",
};
const Glyph kMidT = {
    "XXXXX",
    "..X..",
    "..X..",
    "..X..",
    "..X..",
    "..X..",
    "..X..",
    "..X..",
    "..X..",
};
const Glyph kMidO = {
    ".XXX.",
    "X...X",
    "X...X",
    "X...X",
    "X...X",
    "X...X",
    "X...X",
    "X...X",
    ".XXX.",
};
const Glyph kMidP = {
    "XXXX.",
    "X...X",
    "X...X",
    "X...X",
    "XXXX.",
    "X....",
    "X....",
    "X....",
    "X....",
};

// 3x5 letters for the 16x16 sign.
const Glyph kTinyS = {"XXX", "X..", "XXX", "..X", "XXX"};
const Glyph kTinyT = {"XXX", ".X.", ".X.", ".X.", ".X."};
const Glyph kTinyO = {"XXX", "X.X", "X.X", "X.X", "XXX"};
const Glyph kTinyP = {"XXX", "X.X", "XXX", "X..", "X.."};

// Regular octagon inscribed in the square inset by `margin` pixels. Works in
// doubled coordinates so pixel centres are integers: with half-width h, a
// pixel is inside when |dx| <= h, |dy| <= h and |dx| + |dy| <= h * sqrt(2);
// the last test is squared to stay in integers.
Image makeStopSign(int size, int margin) {
    Image img(size, size, kDarkRed);
    const long h = size - 2 * margin;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const long dx = std::labs(2L * x + 1 - size);
            const long dy = std::labs(2L * y + 1 - size);
            const bool inside =
                dx <= h && dy <= h && (dx + dy) * (dx + dy) <= 2 * h * h;
            if (!inside) {
                // Transparent pixels are stored black under a set mask bit.
                img.color[img.at(x, y)] = kBlack;
                img.transparent[img.at(x, y)] = true;
            }
        }
    }
    return img;
}

// The sizes a window asks for: small and large icons and the About
// window's picture at 100 % to 300 % scaling; 32 first, for readers that
// take a file's first picture.
constexpr int kStopSizes[] = {32, 16, 20, 24, 28, 36, 40, 48, 56, 64, 72, 80, 96};

// The sign drawn for one size, never scaled from another: the octagon's
// edge a pixel in per 32 pixels, "STOP" in the widest of the two letter
// sets at a whole number of pixels a dot that fits across it.
Image makeStop(int size) {
    const int margin = size / 32;
    Image img = makeStopSign(size, margin);
    const std::initializer_list<const Glyph*> tiny = {&kTinyS, &kTinyT, &kTinyO, &kTinyP};
    const std::initializer_list<const Glyph*> mid = {&kMidS, &kMidT, &kMidO, &kMidP};
    const std::initializer_list<const Glyph*>* best = &tiny;
    int bestScale = 1, bestWidth = 0;
    for (int scale = 1; scale <= 4; ++scale) {
        for (const auto* word : {&tiny, &mid}) {
            int width = -1;  // letters one dot apart
            for (const Glyph* g : *word) width += glyphWidth(*g) + 1;
            width *= scale;
            if (width <= size - 2 * margin && width > bestWidth) {
                best = word;
                bestScale = scale;
                bestWidth = width;
            }
        }
    }
    const int height = static_cast<int>((*best->begin())->size()) * bestScale;
    int left = (size - bestWidth) / 2;
    const int top = (size - height + 1) / 2;
    for (const Glyph* g : *best) {
        for (int row = 0; row < static_cast<int>(g->size()) * bestScale; ++row) {
            const std::string_view line = (*g)[static_cast<std::size_t>(row / bestScale)];
            for (int col = 0; col < static_cast<int>(line.size()) * bestScale; ++col) {
                if (line[static_cast<std::size_t>(col / bestScale)] == 'X') {
                    img.color[img.at(left + col, top + row)] = kWhite;
                }
            }
        }
        left += (glyphWidth(*g) + 1) * bestScale;
    }
    return img;
}

// ---- output -------------------------------------------------------------

bool writeFile(const std::filesystem::path& path, const Bytes& data) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    file.close();
    if (!file) {
        std::cerr << "mkdata: cannot write " << path.string() << '\n';
        return false;
    }
    return true;
}

// ---- the count's pictures ------------------------------------------------

// The counts and sizes the tests check (tests/counter/counter_reader.h has
// the same table, with each count's colour).
constexpr int kCounts[] = {0,     7,     42,     99,     100,     111,     130,     188,    999,
                           1000,  1440,  9999,   10000,  99999,   525600,  999999,  1000000,
                           1234567, 9999999};
constexpr int kSizes[] = {16, 20, 22, 24, 32, 48};

Bytes makeCounterIcons() {
    std::string text =
        "# The ink of the counter icon at each count and size, as the program\n"
        "# draws it from data/glyphs.txt (made by data/mkdata.cpp):\n"
        "# \"icon TEXT SIZE\", then SIZE rows of SIZE pixels.\n";
    for (int count : kCounts) {
        const std::string shown = count == 0 ? "<1" : std::to_string(count);
        for (int size : kSizes) {
            text += "icon " + shown + " " + std::to_string(size) + "\n";
            const std::vector<std::uint8_t> ink = tarmolin::DrawCount(shown, size);
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x)
                    text += ink[static_cast<std::size_t>(y * size + x)] ? '#' : '.';
                text += '\n';
            }
        }
    }
    return Bytes(text.begin(), text.end());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mkdata DATADIR TESTDIR\n";
        return 2;
    }
    const std::filesystem::path outDir = argv[1], testDir = argv[2];
    for (const auto& dir : {outDir, testDir}) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            std::cerr << "mkdata: cannot create " << dir.string() << ": "
                      << ec.message() << '\n';
            return 1;
        }
    }

    const Bytes wait = makeIcon({makeWait()}, EntryDepth::Zero);
    constexpr std::size_t kHeadSize =
        kDirSize + kEntrySize + kInfoHeaderSize + kPaletteSize;
    const Bytes head(wait.begin(), wait.begin() + kHeadSize);
    std::vector<Image> stops;
    for (int size : kStopSizes) stops.push_back(makeStop(size));
    const Bytes stop = makeIcon(stops, EntryDepth::Declared);

    const bool ok = writeFile(outDir / "h.dat", head) &&
                    writeFile(outDir / "wait.ico", wait) &&
                    writeFile(outDir / "stop.ico", stop) &&
                    writeFile(testDir / "counter-icons.txt", makeCounterIcons());
    return ok ? 0 : 1;
}
