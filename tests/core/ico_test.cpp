/*
 * Tests the icon builder. MakeIco reads a 126-byte head from the app directory, samples a 32 x 32
 * picture through a PictureReader and writes a 766-byte .ico to the temp directory: the head, then
 * 512 bytes of 4-bit pixels, then a 128-byte mask. It is also tested alongside its helpers for bit
 * strings, nibble pairs and rounding. Fixture supplies in-memory files holding a pattern head and
 * an all-white GridPicture. GridPicture records every point it is asked for, so tests can check
 * sample order and positions.
 */
#include "icon/ico.h"

#include <gtest/gtest.h>

#include "tests/core/doubles.h"

namespace tarmolin {
// data/h.dat as shipped (tests/core/CMakeLists.txt).
extern const unsigned char kShippedHead[];
extern const std::size_t kShippedHead_size;
}  // namespace tarmolin

namespace tarmolin {
namespace {

using test::MemFiles;
using test::PatternHead;

// A picture given as a 32 x 32 grid of colours, sampled in twips.
class GridPicture final : public PictureReader {
 public:
  GridPicture(double tppX, double tppY) : tppX_(tppX), tppY_(tppY) {}
  Colour grid[32][32] = {};  // [row][col], row 0 at the top
  // Mutable because Point is const but must log each call, in order, as an (x, y) pair in twips.
  mutable std::vector<std::pair<double, double>> sampled;
  void Fill(Colour c) {
    for (auto& row : grid)
      for (Colour& px : row) px = c;
  }
  Colour Point(double x, double y) const override {
    sampled.emplace_back(x, y);
    // Twips become a grid cell by dividing by the twips per pixel and truncating, so with 15 twips
    // a pixel, x = 465 reads column 31.
    const int col = static_cast<int>(x / tppX_), row = static_cast<int>(y / tppY_);
    return grid[row][col];
  }

 private:
  double tppX_, tppY_;
};

struct Fixture {
  MemFiles files;
  // Its 15 twips a pixel match Make's default, so each sample lands in its own grid cell.
  GridPicture picture{15, 15};
  Fixture() {
    files.files["/app/h.dat"] = PatternHead();
    picture.Fill(kWhite);
  }
  IcoResult Make(const std::string& counter, double tppX = 15, double tppY = 15) {
    // Every test here expects the output at /tmp/trm-0.ico, whatever counter it passes.
    return MakeIco({tppX, tppY, picture, files, "/app", '/', "/tmp/", counter});
  }
  const std::vector<std::uint8_t>& File() { return files.files.at("/tmp/trm-0.ico"); }
};

// The first character weighs 128, and each later one weighs half the one before. A short string
// fills only the high bits ("0111" gives 64+32+16 = 0x70). Characters other than '1' add nothing,
// so "2x100001" gives 32+1 = 33.
TEST(BinToByte, WeighsCharactersFromBitSevenDown) {
  const struct {
    const char* bits;
    int value;
  } cases[] = {{"00000000", 0}, {"00000001", 1},   {"10000000", 128},
               {"11111111", 255}, {"01110010", 0x72}, {"0111", 0x70},
               {"", 0},           {"2x100001", 33}};
  for (const auto& c : cases) EXPECT_EQ(BinToByte(c.bits), c.value) << c.bits;
}

// The codes are mapped before packing rather than used as nibbles directly: 15 gives 7, 5 gives 2,
// 9 gives D, 4 gives 1, 0 gives 0 and 8 gives F.
TEST(PairToByte, FirstCodeIsTheHighNibble) {
  const struct {
    int first, second, value;
  } cases[] = {{15, 5, 0x72}, {5, 15, 0x27}, {15, 15, 0x77}, {9, 15, 0xD7},
               {4, 4, 0x11},  {0, 8, 0x0F}};
  for (const auto& c : cases)
    EXPECT_EQ(PairToByte(c.first, c.second), c.value) << c.first << "," << c.second;
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  const struct {
    double in, out;
  } cases[] = {{7.5, 8}, {8.5, 8}, {15, 15}, {12.4999, 12}, {515.5, 516},
               {516.5, 516}, {0.5, 0}, {1.5, 2}, {14.6, 15}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.in), c.out) << c.in;
}

TEST(MakeIco, AllWhitePictureIsHeadThenGreyThenEmptyMask) {
  Fixture f;
  ASSERT_TRUE(f.Make("1").ok());
  const auto& file = f.File();
  // 766 = 126 head + 512 pixel bytes (32 x 32 at two pixels a byte) + 128 mask bytes (32 x 32 at
  // eight a byte).
  ASSERT_EQ(file.size(), 766u);
  EXPECT_TRUE(std::equal(file.begin(), file.begin() + 126, PatternHead().begin()));
  // White maps to palette index 7 in both nibbles, and a zero mask leaves every pixel opaque.
  for (std::size_t i = 126; i < 638; ++i) ASSERT_EQ(file[i], 0x77) << i;
  for (std::size_t i = 638; i < 766; ++i) ASSERT_EQ(file[i], 0) << i;
}

// With the shipped head, the all-white picture decodes (through the head's
// own fields and palette) to one light grey, #C0C0C0, over all 32 x 32.
TEST(MakeIco, AllWhitePictureWithTheShippedHeadIsUniformlyLightGrey) {
  Fixture f;
  f.files.files["/app/h.dat"].assign(kShippedHead, kShippedHead + kShippedHead_size);
  ASSERT_TRUE(f.Make("1").ok());
  const auto& file = f.File();
  ASSERT_EQ(file.size(), 766u);
  // Icon and bitmap fields are little-endian.
  const auto u16 = [&](std::size_t at) { return file[at] | file[at + 1] << 8; };
  const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
  ASSERT_EQ(u16(2), 1);   // an icon
  ASSERT_EQ(u16(4), 1);   // of one image
  ASSERT_EQ(file[6], 32);
  ASSERT_EQ(file[7], 32);
  // Offset 18 is the image offset in the single directory entry, which starts at byte 6.
  const std::size_t bmp = u32(18);  // the image's BITMAPINFOHEADER
  ASSERT_EQ(u32(bmp), 40);
  ASSERT_EQ(u32(bmp + 4), 32);
  ASSERT_EQ(u32(bmp + 8), 64);  // colour bitmap and mask stacked
  ASSERT_EQ(u16(bmp + 14), 4);  // 4 bits per pixel
  const std::size_t palette = bmp + 40, pixels = palette + 16 * 4, mask = pixels + 512;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const std::uint8_t pair = file[pixels + y * 16 + x / 2];
      // Even columns sit in the high nibble, odd ones in the low.
      const int index = x % 2 ? pair & 0xF : pair >> 4;
      const std::size_t bgr = palette + 4 * static_cast<std::size_t>(index);
      // Palette entries are stored blue, green, red, so they are reassembled here as RGB.
      ASSERT_EQ(file[bgr + 2] << 16 | file[bgr + 1] << 8 | file[bgr], 0xC0C0C0) << x << "," << y;
      // Mask rows are 4 bytes, leftmost pixel in bit 7, and a clear bit means opaque.
      ASSERT_EQ(file[mask + y * 4 + x / 8] & (0x80 >> x % 8), 0) << "opaque " << x << "," << y;
    }
  }
}

TEST(MakeIco, RowsRunBottomUpAndTheLeftPixelIsTheHighNibble) {
  Fixture f;
  f.picture.grid[0][0] = 0;      // top-left
  f.picture.grid[0][3] = 0;      // top row, right pixel of the second byte
  f.picture.grid[31][0] = 0;     // bottom-left
  f.picture.grid[31][31] = 0;    // bottom-right
  f.picture.grid[10][16] = 0x808080;  // a grey edge pixel counts as ink
  f.picture.grid[5][6] = 0xFEFFFF;    // almost white (blue 254) too
  ASSERT_TRUE(f.Make("1").ok());
  const auto& file = f.File();
  // The top picture row is stored last: 126 + 31 * 16 = 622. Black ink at counter "1" is index 2,
  // giving 0x27.
  EXPECT_EQ(file[622], 0x27);       // top row, first byte
  EXPECT_EQ(file[623], 0x72);       // top row, second byte: pixel 3
  EXPECT_EQ(file[126], 0x27);       // bottom row, first byte
  EXPECT_EQ(file[141], 0x72);       // bottom row, last byte
  EXPECT_EQ(file[126 + (31 - 10) * 16 + 8], 0x27);
  EXPECT_EQ(file[126 + (31 - 5) * 16 + 3], 0x27);
  int inked = 0;
  // Each of the six inked pixels falls in a different byte, so the count of changed bytes equals
  // the count of non-white pixels.
  for (std::size_t i = 126; i < 638; ++i) inked += file[i] != 0x77;
  EXPECT_EQ(inked, 6);
}

TEST(MakeIco, DigitColourFollowsTheCounterBand) {
  // Counter as MakeIco sees it (one more than drawn) -> palette index.
  const struct {
    const char* counter;
    int index;
  } cases[] = {{"1", 2},   {"60", 2},  {"61", 13}, {"89", 13},
               {"90", 1},  {"91", 1},  {"500", 1}, {"1000000", 1}};
  for (const auto& c : cases) {
    Fixture f;
    f.picture.grid[0][0] = 0;
    ASSERT_TRUE(f.Make(c.counter).ok());
    // The top-left ink pixel becomes the high nibble of byte 622; its white neighbour keeps 7 in
    // the low nibble.
    EXPECT_EQ(f.File()[622], (c.index << 4) | 7) << c.counter;
  }
}

// Each pixel is read at the twips of its own corner, unrounded: 7.5 twips a
// pixel at 192 DPI rounded to 8 would skip a column and a row.
TEST(MakeIco, SamplesEachPixelAtItsExactTwips) {
  const struct {
    double tpp;
    double lastRow, step;
  } cases[] = {{15, 465, 15}, {12, 372, 12}, {7.5, 232.5, 7.5}, {1440.0 / 168, 31 * (1440.0 / 168), 1440.0 / 168}};
  for (const auto& c : cases) {
    MemFiles files;
    files.files["/app/h.dat"] = PatternHead();
    GridPicture pic(c.step, c.step);
    pic.Fill(kWhite);
    ASSERT_TRUE(MakeIco({c.tpp, c.tpp, pic, files, "/app", '/', "/tmp/", "1"}).ok());
    ASSERT_EQ(pic.sampled.size(), 1024u);
    const auto at = [&](std::size_t i, double x, double y) {
      EXPECT_DOUBLE_EQ(pic.sampled[i].first, x) << c.tpp << " sample " << i;
      EXPECT_DOUBLE_EQ(pic.sampled[i].second, y) << c.tpp << " sample " << i;
    };
    // Sampling starts at the bottom row, at y = 31 * tpp (465 for 15), and runs left to right,
    // then upward, matching the file's row order. So sample 32 is the second row up and sample
    // 1023 the top-right corner.
    at(0, 0.0, c.lastRow);
    at(1, c.step, c.lastRow);
    at(31, c.lastRow, c.lastRow);
    at(32, 0.0, c.lastRow - c.step);
    at(1023, c.lastRow, 0.0);
  }
}

TEST(MakeIco, StaleFileIsReplacedByTheSameBytes) {
  Fixture fresh;
  fresh.picture.grid[3][4] = 0;
  ASSERT_TRUE(fresh.Make("7").ok());
  Fixture stale;
  stale.picture.grid[3][4] = 0;
  // A longer stale file must not leave a tail behind the new 766 bytes.
  stale.files.files["/tmp/trm-0.ico"] = std::vector<std::uint8_t>(300, 0xAB);
  ASSERT_TRUE(stale.Make("7").ok());
  EXPECT_EQ(stale.File(), fresh.File());
}

TEST(MakeIco, FailuresLeaveNoFileAndSayWhy) {
  struct Case {
    const char* name;
    std::function<void(Fixture&)> arrange;
    IcoFault fault;
  };
  // Any head size other than 126 is refused, including empty, 125 and 127.
  const Case cases[] = {
      {"missing head", [](Fixture& f) { f.files.files.erase("/app/h.dat"); }, IcoFault::HeadUnreadable},
      {"empty head", [](Fixture& f) { f.files.files["/app/h.dat"] = {}; }, IcoFault::HeadWrongSize},
      {"short head", [](Fixture& f) { f.files.files["/app/h.dat"] = PatternHead(125); }, IcoFault::HeadWrongSize},
      {"long head", [](Fixture& f) { f.files.files["/app/h.dat"] = PatternHead(127); }, IcoFault::HeadWrongSize},
      {"write fails", [](Fixture& f) { f.files.failWrites = true; }, IcoFault::WriteFailed},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Even on failure, the earlier output must be gone, so a stale icon is never left in place.
    f.files.files["/tmp/trm-0.ico"] = {1, 2, 3};  // left by an earlier tick
    c.arrange(f);
    const IcoResult r = f.Make("5");
    EXPECT_EQ(r.fault, c.fault) << c.name;
    EXPECT_FALSE(r.detail.empty()) << c.name;
    EXPECT_FALSE(f.files.Exists("/tmp/trm-0.ico")) << c.name;
  }
}

TEST(DelFile, IgnoresAMissingFile) {
  MemFiles files;
  // Deleting a path that does not exist must not fail or throw.
  DelFile(files, "/tmp/none");
  files.files["/tmp/x"] = {1};
  DelFile(files, "/tmp/x");
  EXPECT_FALSE(files.Exists("/tmp/x"));
}

}  // namespace
}  // namespace tarmolin
