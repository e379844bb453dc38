// Twips to pixels, and the About window's geometry at a DPI as the Win32
// backend applies it: pure arithmetic, checked here on any machine.
#include "platform/form_layout.h"

#include <gtest/gtest.h>

#include <string>

#include "about/frm_about.h"

namespace tarmolin {
namespace {

const LaidOutControl& Find(const FormLayout& l, const std::string& name, int index = 0) {
  for (const LaidOutControl& c : l.controls)
    if (c.def->name == name && c.def->index == index) return c;
  throw std::runtime_error("no control " + name);
}

// The one conversion both backends use, at 15, 12 and 10 twips per pixel
// (96, 120 and 144 DPI): the fraction is dropped, a whole product is never
// a pixel short, and pixels go to twips and back unchanged.
TEST(TwipsToPixels, DropsTheFractionAtEachDpi) {
  const struct {
    double twips;
    int dpi, px;
  } cases[] = {
      // 15 twips per pixel
      {0, 96, 0}, {14.99, 96, 0}, {15, 96, 1}, {29.99, 96, 1}, {30, 96, 2},
      {7.5, 96, 0}, {5730, 96, 382}, {5654, 96, 376}, {4680, 96, 312},
      // 12 twips per pixel
      {11.99, 120, 0}, {12, 120, 1}, {18, 120, 1}, {270, 120, 22},
      {5730, 120, 477}, {3555, 120, 296}, {3810, 120, 317}, {150, 120, 12},
      // 10 twips per pixel
      {0, 144, 0}, {9.99, 144, 0}, {10, 144, 1}, {15, 144, 1}, {615, 144, 61},
      {5730, 144, 573}, {3555, 144, 355},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.px) << c.twips << " at " << c.dpi;
  for (const int dpi : {96, 120, 144}) {
    EXPECT_DOUBLE_EQ(PixelsToTwips(1, dpi), 1440.0 / dpi);
    for (int px = 0; px < 2000; ++px) {
      ASSERT_EQ(TwipsToPixels(PixelsToTwips(px, dpi), dpi), px) << px << " at " << dpi;
      // The tray's mouse message numbers travel as pixels in twips.
      ASSERT_EQ(TwipsToPixels(PixelsToTwips(px, dpi) - 0.01, dpi), px - 1) << px;
    }
  }
}

TEST(AboutLayout, FollowsTheDpi) {
  const struct {
    int dpi;
    int clientW, clientH, titleFont, dialogFont, icon;
    PxRect ok, www, greyLine, whiteLine;
  } cases[] = {
      {96, 382, 237, 18, 11, 32, {283, 175, 84, 23}, {283, 203, 84, 23},
       {6, 163, 370, 1}, {8, 164, 369, 2}},
      {120, 477, 296, 22, 13, 40, {353, 218, 105, 28}, {353, 254, 105, 28},
       {7, 203, 464, 2}, {10, 205, 462, 2}},
      {144, 573, 355, 27, 16, 48, {424, 262, 126, 34}, {424, 304, 126, 34},
       {9, 244, 556, 2}, {12, 246, 554, 3}},
      {168, 668, 414, 31, 19, 56, {495, 306, 147, 40}, {495, 355, 147, 40},
       {10, 285, 649, 2}, {14, 287, 647, 3}},
      {192, 764, 474, 36, 22, 64, {566, 350, 168, 46}, {566, 406, 168, 46},
       {12, 326, 741, 2}, {16, 328, 739, 4}},
  };
  const FormDef& def = AboutFormDef();
  for (const auto& c : cases) {
    const FormLayout l = LayOut(def, c.dpi);
    EXPECT_EQ(l.dpi, c.dpi);
    EXPECT_EQ(l.clientWidth, c.clientW) << c.dpi;
    EXPECT_EQ(l.clientHeight, c.clientH) << c.dpi;
    EXPECT_EQ(Find(l, "lblTitle").fontHeight, c.titleFont) << c.dpi;
    EXPECT_EQ(l.dialogFontHeight, c.dialogFont) << c.dpi;
    EXPECT_EQ(Find(l, "lblVersion").fontHeight, c.dialogFont) << c.dpi;
    EXPECT_EQ(Find(l, "cmdOK").fontHeight, c.dialogFont) << c.dpi;
    EXPECT_EQ(l.iconSize, c.icon) << c.dpi;
    EXPECT_EQ(Find(l, "picIcon").rect, (PxRect{TwipsToPixels(240, c.dpi),
                                               TwipsToPixels(240, c.dpi), c.icon, c.icon}))
        << c.dpi;
    EXPECT_EQ(Find(l, "cmdOK").rect, c.ok) << c.dpi;
    EXPECT_EQ(Find(l, "Command1").rect, c.www) << c.dpi;
    EXPECT_EQ(Find(l, "Line1", 1).rect, c.greyLine) << c.dpi;
    EXPECT_EQ(Find(l, "Line1", 0).rect, c.whiteLine) << c.dpi;
    ASSERT_EQ(l.controls.size(), def.controlCount);
    for (std::size_t i = 0; i < def.controlCount; ++i)
      EXPECT_EQ(l.controls[i].def, &def.controls[i]) << "definition order";
  }
}

// At every DPI a screen may have: the etched line stays two touching bands,
// grey above white; the buttons stay apart; everything stays inside.
TEST(AboutLayout, HoldsTogetherAtEveryDpi) {
  const FormDef& def = AboutFormDef();
  for (int dpi = 96; dpi <= 480; ++dpi) {  // 96: the smallest Windows offers
    const FormLayout l = LayOut(def, dpi);
    const PxRect grey = Find(l, "Line1", 1).rect, white = Find(l, "Line1", 0).rect;
    ASSERT_GE(grey.height, 1) << dpi;
    ASSERT_GE(white.height, 1) << dpi;
    ASSERT_EQ(grey.top + grey.height, white.top) << dpi;
    const PxRect ok = Find(l, "cmdOK").rect, www = Find(l, "Command1").rect;
    ASSERT_LE(ok.top + ok.height, www.top) << dpi;
    for (const LaidOutControl& c : l.controls) {
      ASSERT_GE(c.rect.left, 0) << dpi << " " << c.def->name;
      ASSERT_LE(c.rect.left + c.rect.width, l.clientWidth) << dpi << " " << c.def->name;
      ASSERT_LE(c.rect.top + c.rect.height, l.clientHeight) << dpi << " " << c.def->name;
    }
  }
}

// Moving the open window from a 96-DPI to a 144-DPI monitor lays it out
// again from the definition: the result is the window opened at 144, with
// nothing carried over from 96.
TEST(AboutLayout, DpiChangeFrom96To144) {
  const FormDef& def = AboutFormDef();
  FormLayout l = LayOut(def, 96);
  ASSERT_EQ(l.clientWidth, 382);
  l = LayOut(def, 144);
  EXPECT_EQ(l.clientWidth, 573);
  EXPECT_EQ(l.clientHeight, 355);
  EXPECT_EQ(Find(l, "lblTitle").fontHeight, 27);
  EXPECT_EQ(Find(l, "cmdOK").rect, (PxRect{424, 262, 126, 34}));
  EXPECT_EQ(l.iconSize, 48);
}

}  // namespace
}  // namespace tarmolin
