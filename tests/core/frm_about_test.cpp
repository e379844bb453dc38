/*
 * FrmAbout is checked against a form factory double that counts loads and shows, and the About
 * definition is checked for its tab order, default and cancel buttons, line order and accessible
 * names. FakeForm is open from Show until Unload or CloseThroughFrame; the latter closes it
 * without FrmAbout taking part, and the tests expect FrmAbout to load a new form whenever the last
 * one is no longer open.
 */
#include "about/frm_about.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tests/core/doubles.h"

namespace tarmolin {
namespace {

class FakeForm final : public Form {
 public:
  // shows_ refers to the factory's counter, so shows of all loaded forms add up there; the factory
  // must outlive its forms.
  explicit FakeForm(int& shows) : shows_(shows) {}
  Handle hWnd() const override { return 77; }
  void Show() override { ++shows_; open_ = true; }
  bool IsOpen() const override { return open_; }
  void Unload() override { open_ = false; }
  void CloseThroughFrame() { open_ = false; }

 private:
  int& shows_;
  bool open_ = false;
};

class FakeForms final : public FormFactory {
 public:
  int loads = 0, shows = 0;
  FakeForm* last = nullptr;
  // The definition and events are ignored; last points into a form the caller owns and is valid
  // only while that form lives.
  std::unique_ptr<Form> Load(const FormDef&, FormEvents&) override {
    ++loads;
    auto form = std::make_unique<FakeForm>(shows);
    last = form.get();
    return form;
  }
};

TEST(FrmAbout, OneWindowLoadedAfreshAfterEachClose) {
  test::FakePlatform platform;
  FakeForms forms;
  // The last argument is the owner handle later passed to OpenUrl, as the www test checks with 42.
  FrmAbout about(forms, platform, 1);
  about.Show();
  about.Show();
  EXPECT_EQ(forms.loads, 1);
  EXPECT_TRUE(about.IsOpen());
  about.Click("cmdOK");
  EXPECT_FALSE(about.IsOpen());
  about.Show();
  EXPECT_EQ(forms.loads, 2);
  // Closed behind FrmAbout's back, so the next Show must notice IsOpen is false and load again.
  forms.last->CloseThroughFrame();
  about.Show();
  EXPECT_EQ(forms.loads, 3);
}

TEST(FrmAbout, EachWwwClickOpensTheFixedAddressOnceAndStaysOpen) {
  test::FakePlatform platform;
  FakeForms forms;
  FrmAbout about(forms, platform, 42);
  about.Show();
  about.Click("Command1");
  about.Click("Command1");
  ASSERT_EQ(platform.urls.size(), 2u);
  for (const auto& [owner, url] : platform.urls) {
    EXPECT_EQ(owner, 42u);  // the main window, not the About window
    EXPECT_EQ(url, kHomePage);
  }
  EXPECT_TRUE(about.IsOpen());
}

TEST(AboutFormDef, ControlsTabOrderAndButtons) {
  const FormDef& def = AboutFormDef();
  EXPECT_STREQ(def.title, "O programie");
  EXPECT_EQ(def.clientWidth, 5730);
  EXPECT_EQ(def.clientHeight, 3555);
  // Seven slots: at() throws for a tab index of 7 or more, failing the test, and controls with -1
  // are skipped.
  std::vector<std::string> tabOrder(7);
  std::set<std::string> defaults, cancels;
  int lines = 0;
  for (std::size_t i = 0; i < def.controlCount; ++i) {
    const ControlDef& c = def.controls[i];
    if (c.tabIndex >= 0) tabOrder.at(static_cast<std::size_t>(c.tabIndex)) = c.name;
    if (c.isDefault) defaults.insert(c.name);
    if (c.isCancel) cancels.insert(c.name);
    // A screen reader has a name for every control: its text, or one of
    // its own for the picture.
    if (c.kind != ControlKind::Line) {
      // text is dereferenced, so every control other than a line needs a non-null text, even when
      // empty.
      EXPECT_TRUE(*c.text || (c.accessibleName && *c.accessibleName)) << c.name;
    }
    if (c.kind == ControlKind::Line) {
      // The grey line is drawn first, the white one over it.
      EXPECT_EQ(c.index, lines == 0 ? 1 : 0);
      EXPECT_EQ(c.colour, lines == 0 ? 0x808080u : 0xFFFFFFu);
      ++lines;
    }
  }
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(tabOrder, (std::vector<std::string>{"cmdOK", "picIcon", "lblDescription", "lblDisclaimer",
                                                "lblTitle", "lblVersion", "Command1"}));
  EXPECT_EQ(defaults, std::set<std::string>{"cmdOK"});
  EXPECT_EQ(cancels, std::set<std::string>{"cmdOK"});
  EXPECT_GT(def.iconSize, 0u);
}

}  // namespace
}  // namespace tarmolin
