// The count drawn for each tray size: the face's golden pictures, every
// digit readable at every size, and only the icon's two colours.
#include <gtest/gtest.h>

#include <set>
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

// The pictures the face tool draws (tests/data/counter-icons.txt) are the
// ones the program draws, and each reads back as its count.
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

// Sizes between the golden ones, and every count length, read back whole:
// no digit is cut or merged with its neighbour, and none goes missing at
// 16 px, where five and six digits take two lines.
TEST(CountArt, EveryLengthReadsBackAtEveryTraySize) {
  const char* texts[] = {"<1", "5", "10", "88", "101", "808", "1111", "4747", "2026",
                         "12345", "70707", "100000", "888888", "525600"};
  for (int size : {16, 19, 20, 22, 24, 26, 28, 32, 36, 40, 44, 48, 64})
    for (const char* text : texts) {
      const test::Rows drawn = AsRows(DrawCount(text, size), size);
      EXPECT_EQ(test::ReadText(drawn), text) << size << test::Art(drawn);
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

// A size under the face's smallest is the 16-px picture's corner, not a
// scaled copy; no size is refused.
TEST(CountArt, OddSizes) {
  EXPECT_TRUE(DrawCount("42", 0).empty());
  EXPECT_TRUE(DrawCount("42", kMaxCountArtSize + 1).empty());
  EXPECT_EQ(CountPainter("42", 5)(kMaxCountArtSize + 1).size(), 0u);
  const std::vector<std::uint8_t> at16 = DrawCount("42", 16), at12 = DrawCount("42", 12);
  ASSERT_EQ(at12.size(), 144u);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      EXPECT_EQ(at12[static_cast<std::size_t>(y * 12 + x)], at16[static_cast<std::size_t>(y * 16 + x)]);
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
  EXPECT_EQ(test::ReadText(cut), "52560");
}

}  // namespace
}  // namespace tarmolin
