// The count drawn for each tray size: the golden pictures, every digit
// readable at every size, and only the icon's two colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>
#include <string>

#include "icon/count_art.h"
#include "icon/ico.h"
#include "tests/counter/counter_reader.h"

namespace tarmolin {
namespace {

test::Rows AsRows(const std::vector<std::uint8_t>& art, int size) {
  test::Rows rows;
  for (int y = 0; y < size; ++y) {
    std::string row;
    for (int x = 0; x < size; ++x) row += art[static_cast<std::size_t>(y * size + x)] ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The pictures checked by eye and kept (tests/data/counter-icons.txt) are
// the ones the program draws, and each reads back as its count.
TEST(CountArt, EachCountAtEachSizeIsTheGoldenPictureAndReadsBack) {
  for (const test::CounterCase& c : test::kCounterCases)
    for (int size : test::kIconSizes) {
      const std::string text = test::CountText(c.count);
      const test::Rows golden = test::ExpectedInk(c.count, size);
      ASSERT_EQ(golden.size(), static_cast<std::size_t>(size)) << text << " at " << size;
      const test::Rows drawn = AsRows(DrawCount(text, size), size);
      EXPECT_EQ(drawn, golden) << text << " at " << size << test::Art(drawn);
      EXPECT_EQ(test::ReadText(golden), text) << size << test::Art(golden);
    }
}

// Every size a tray or a scaled screen asks for, and every count length
// to beyond what the program can reach, reads back whole: no digit cut,
// merged with its neighbour or left out, whether in one row or several.
TEST(CountArt, EveryLengthReadsBackAtEveryTraySize) {
  const char* texts[] = {"<1",      "5",        "10",      "88",      "101",     "808",
                         "1111",    "4747",     "2026",    "1001",    "12345",   "70707",
                         "100000",  "111111",   "888888",  "525600",  "999999",  "1000000",
                         "1000001", "1234567",  "9999999", "10000000"};
  std::vector<int> sizes;
  for (int size = 16; size <= 48; ++size) sizes.push_back(size);
  for (int size : {55, 57, 64, 66, 72, 96, 128, 144}) sizes.push_back(size);
  for (int size : sizes)
    for (const char* text : texts) {
      const test::Rows drawn = AsRows(DrawCount(text, size), size);
      EXPECT_EQ(test::ReadText(drawn), text) << size << test::Art(drawn);
    }
}

// The digits grow with the size: a size between two multiples of 16 is not
// drawn as the smaller one with a border left empty.
TEST(CountArt, DigitsUseTheRoomEachSizeHas) {
  const auto inkHeight = [](const char* text, int size) {
    const test::Rows rows = AsRows(DrawCount(text, size), size);
    int top = size, bottom = -1;
    for (int y = 0; y < size; ++y)
      if (rows[static_cast<std::size_t>(y)].find('#') != std::string::npos) {
        top = std::min(top, y);
        bottom = y;
      }
    return bottom - top + 1;
  };
  for (const char* text : {"42", "188", "1440", "525600", "1234567"}) {
    EXPECT_GT(inkHeight(text, 28), inkHeight(text, 16)) << text;
    EXPECT_GT(inkHeight(text, 40), inkHeight(text, 32)) << text;
    EXPECT_GT(inkHeight(text, 44), inkHeight(text, 32)) << text;
  }
}

// Digits sit at one pitch: the "1" fills its place like any digit, so
// "1001" shows no wider gap than "8008" does.
TEST(CountArt, DigitSpacingIsEven) {
  const auto gaps = [](const char* text, int size) {
    const test::Rows rows = AsRows(DrawCount(text, size), size);
    std::vector<int> runs;
    int run = -1;
    for (int x = 0; x < size; ++x) {
      bool ink = false;
      for (const std::string& r : rows) ink = ink || r[static_cast<std::size_t>(x)] == '#';
      if (!ink && run >= 0) ++run;
      if (ink) {
        if (run > 0) runs.push_back(run);
        run = 0;
      }
    }
    return std::set<int>(runs.begin(), runs.end());
  };
  for (int size : {16, 22, 24, 32, 48})
    for (const char* text : {"1001", "11111", "432101"}) {
      const std::set<int> g = gaps(text, size);
      EXPECT_EQ(g.size(), 1u) << text << " at " << size
                              << test::Art(AsRows(DrawCount(text, size), size));
    }
}

TEST(CountArt, PainterGivesOnlyThePaperAndTheBandColour) {
  const struct {
    int code;
    Colour ink;
  } bands[] = {{5, 0x008000}, {9, 0xFF00FF}, {4, 0x000080}};
  for (const auto& b : bands)
    for (int size : {16, 19, 22, 24, 32, 40, 44, 48}) {
      const std::vector<Colour> px = CountPainter("525600", b.code)(size);
      ASSERT_EQ(px.size(), static_cast<std::size_t>(size * size));
      const std::set<Colour> colours(px.begin(), px.end());
      EXPECT_EQ(colours, (std::set<Colour>{0xC0C0C0, b.ink})) << b.code << " at " << size;
    }
}

// Under 16 px the count is laid out for the size itself, whole; where its
// digits cannot fit, a cross says so instead of a part of the number. No
// size is refused.
TEST(CountArt, SmallSlotsGetTheWholeCountOrTheCross) {
  EXPECT_TRUE(DrawCount("42", 0).empty());
  EXPECT_TRUE(DrawCount("42", kMaxCountArtSize + 1).empty());
  EXPECT_EQ(CountPainter("42", 5)(kMaxCountArtSize + 1).size(), 0u);
  const struct {
    const char* text;
    int size;
  } whole[] = {{"<1", 8}, {"7", 8}, {"42", 10}, {"188", 12}, {"1440", 15},
               {"525600", 12}, {"1234567", 15}};
  for (const auto& c : whole) {
    const test::Rows drawn = AsRows(DrawCount(c.text, c.size), c.size);
    EXPECT_EQ(test::ReadText(drawn), c.text) << c.size << test::Art(drawn);
  }
  for (const auto& [text, size] : {std::pair{"1234567", 12}, std::pair{"123456789", 16}}) {
    const test::Rows drawn = AsRows(DrawCount(text, size), size);
    EXPECT_EQ(drawn.front().front(), '#') << text << " at " << size << test::Art(drawn);
    EXPECT_EQ(drawn.back().front(), '#') << text << " at " << size << test::Art(drawn);
    EXPECT_EQ(test::ReadText(drawn).find_first_of("0123456789"), std::string::npos)
        << text << " at " << size << test::Art(drawn);
  }
}

}  // namespace
}  // namespace tarmolin

namespace tarmolin {
namespace {

// The reader is only as good as its refusals: a pixel lost, two glyphs run
// together or a digit cut at the edge is no longer the count.
TEST(CountReader, RefusesDamagedGlyphs) {
  test::Rows ink = test::ExpectedInk(1440, 16);
  ASSERT_EQ(test::ReadText(ink), "1440");
  test::Rows lost = ink;
  lost[7][4] = '.';  // a pixel of the first "4"'s bar
  EXPECT_EQ(test::ReadText(lost), "1?40");
  test::Rows joined = ink;
  for (std::string& row : joined) row[7] = row[6];  // "4" and "4" touch
  EXPECT_NE(test::ReadText(joined).find('?'), std::string::npos);
  test::Rows cut = test::ExpectedInk(525600, 32);
  for (std::string& row : cut) row.replace(26, 6, 6, '.');
  EXPECT_EQ(test::ReadText(cut), "52?60?");
}

}  // namespace
}  // namespace tarmolin
