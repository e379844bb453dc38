// The real Qt backend, headless (offscreen), with a recording notification
// area in place of the desktop's tray.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <unistd.h>

#include <fstream>
#include <sys/stat.h>

#include "data/embedded.h"
#include "platform/qt/qt_handles.h"
#include "platform/qt/qt_platform.h"
#include "tests/core/doubles.h"
#include "tests/posix/scratch_dir.h"
#include "tests/counter/counter_reader.h"
#include "tray/frm_main.h"

namespace tarmolin {
namespace {

// Runs the program's own code with the real backend and the real h.dat, in
// a private temporary folder of the test's own.
class QtRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(runtimeDir_.empty());
    setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    window_ = std::make_unique<qt::QtMainWindow>(platform_, kFrmMain);
    frm_ = std::make_unique<FrmMain>(platform_, tray_, *window_, [this] { ++about_; });
    window_->SetEvents(frm_.get());
  }
  void TearDown() override {
    frm_.reset();
    window_.reset();
  }
  bool IconFileExists() const {
    return std::ifstream(runtimeDir_ + "/" + IconFileName(getpid())).good();
  }
  // The rightmost and bottom-most dark pixel of the picture.
  static QPoint InkExtent(const QImage& img) {
    QPoint extent(-1, -1);
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 160) extent = QPoint(std::max(extent.x(), x), std::max(extent.y(), y));
    return extent;
  }

  qt::QtPlatform platform_;
  test::RecordingTray tray_;
  std::unique_ptr<qt::QtMainWindow> window_;
  std::unique_ptr<FrmMain> frm_;
  test::ScratchDir scratch_{"tarmolin-test"};
  const std::string& runtimeDir_ = scratch_.path();
  int about_ = 0;
};

TEST_F(QtRig, LoadShowsTheFirstCountInTheTray) {
  frm_->Form_Load();
  EXPECT_EQ(frm_->Tag(), "1");
  EXPECT_EQ(frm_->TmpPath(), runtimeDir_ + "/");
  ASSERT_EQ(tray_.Ops(), (std::vector<std::uint32_t>{kNimAdd, kNimModify}));
  // The refresh hands over an icon that the backend can still find.
  const QIcon icon = qt::FindIcon(tray_.calls[1].data.hIcon);
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(qt::FindIcon(tray_.calls[0].data.hIcon).isNull());  // design icon released
  EXPECT_FALSE(IconFileExists());
  EXPECT_EQ(platform_.TwipsPerPixelX(), 15.0);
}

TEST_F(QtRig, CountsFitTheIconAndTheIconShowsThemInBandColours) {
  frm_->Form_Load();
  // Tick k draws k; check the drawing and the decoded icon of some counts.
  const struct {
    int count;
    QRgb digit;  // standard palette: dark green, magenta, dark red
  } cases[] = {{7, qRgb(0, 0x80, 0)}, {75, qRgb(0xFF, 0, 0xFF)}, {88, qRgb(0xFF, 0, 0xFF)},
               {99, qRgb(0x80, 0, 0)}, {123, qRgb(0x80, 0, 0)}, {888, qRgb(0x80, 0, 0)}};
  int done = 0;
  for (const auto& c : cases) {
    while (done < c.count) {
      frm_->Timer1_Timer();
      ++done;
    }
    const QPoint ink = InkExtent(window_->PichookPicture());
    EXPECT_GE(ink.x(), 10) << c.count;
    EXPECT_LT(ink.x(), 31) << c.count << ": up to three digits fit";
    EXPECT_LT(ink.y(), 31) << c.count;

    // Build the file once more from the same picture and decode it with
    // Qt's own .ico reader.
    std::string keep = frm_->TmpPath() + "keep/";
    ASSERT_EQ(mkdir(keep.c_str(), 0700), 0);
    const IcoResult made = MakeIco({15, 15, *frm_, platform_.Files(), platform_.AppPath(), '/', keep,
                                    CounterText(c.count + 1)});
    ASSERT_TRUE(made.ok()) << made.detail;
    QImage decoded(QString::fromStdString(keep + IconFileName(0)), "ICO");
    ASSERT_EQ(decoded.size(), QSize(32, 32)) << c.count;
    std::map<QRgb, int> colours;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) ++colours[decoded.pixel(x, y) | 0xFF000000u];
    EXPECT_EQ(colours.size(), 2u) << c.count;
    EXPECT_GT(colours[qRgb(0xC0, 0xC0, 0xC0)], 400) << c.count;
    EXPECT_GT(colours[c.digit], 30) << c.count;
    std::remove((keep + IconFileName(0)).c_str());
    rmdir(keep.c_str());
  }
  EXPECT_FALSE(IconFileExists());
}

// The counter's face: each count of the table gives exactly the icon the
// face is drawn to give (the same file as the Windows backend's), and its
// digits read back at the sizes trays show the icon: halved to 16 px, and
// at 22 px as Qt itself scales the icon for the tray.
TEST_F(QtRig, CountsGiveTheFacesIconReadableAt16And22Pixels) {
  std::vector<std::uint8_t> head;
  ASSERT_TRUE(platform_.Files().ReadAll(platform_.AppPath() + "/h.dat", head, nullptr));
  frm_->Form_Load();
  int done = 0;
  for (const test::CounterCase& c : test::kCounterCases) {
    const std::string text = test::CountText(c.count);
    while (done < c.count) {
      frm_->Timer1_Timer();
      ++done;
    }
    // The tick's icon file, made once more from the same picture.
    const std::string keep = frm_->TmpPath() + "keep/";
    ASSERT_EQ(mkdir(keep.c_str(), 0700), 0);
    ASSERT_TRUE(MakeIco({15, 15, *frm_, platform_.Files(), platform_.AppPath(), '/', keep,
                         CounterText(c.count + 1)})
                    .ok());
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(platform_.Files().ReadAll(keep + IconFileName(0), file, nullptr));
    std::remove((keep + IconFileName(0)).c_str());
    rmdir(keep.c_str());
    EXPECT_EQ(file, test::ExpectedIconFile(head, test::ExpectedInk(c.count), c.inkIndex))
        << text;

    const QIcon icon = qt::FindIcon(tray_.calls.back().data.hIcon);
    const auto picture = [](const QImage& image) {
      test::Picture p{image.width(), {}};
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) p.px.push_back(image.pixel(x, y) & 0xFFFFFF);
      return p;
    };
    const test::Picture at16 = test::Halve(picture(icon.pixmap(32, 32).toImage()));
    const test::Picture at22 = test::ToPalette(picture(icon.pixmap(22, 22).toImage()));
    ASSERT_EQ(at22.size, 22);
    const std::uint32_t ink = test::kPalette[static_cast<std::size_t>(c.inkIndex)];
    std::string read16, read22;
    for (const test::GlyphRead& g : test::ReadCount(at16, ink, 0xC0C0C0, text.size())) {
      read16 += g.ch;
      EXPECT_EQ(g.misses, 0) << text << ": at 16 px exactly the face's " << g.ch;
    }
    for (const test::GlyphRead& g : test::ReadCount(at22, ink, 0xC0C0C0, text.size())) {
      read22 += g.ch;
      // Shrinking blurs edges, but the glyph stays clearly itself.
      EXPECT_LE(g.misses, 2) << text << ": " << g.ch << " at 22 px";
      EXPECT_GE(g.runnerUpMisses, g.misses + 4) << text << ": " << g.ch << " at 22 px";
    }
    EXPECT_EQ(read16, text);
    EXPECT_EQ(read22, text);
  }
}

TEST_F(QtRig, EventsDueDuringATickRunInsideIt) {
  frm_->Form_Load();
  // A timer event and a double-click that are due when the tick lets
  // pending events run: both run inside it.
  QTimer::singleShot(0, [this] { frm_->Timer1_Timer(); });
  QCoreApplication::postEvent(window_.get()->findChild<QWidget*>(),
                              new qt::TrayMessageEvent(kWmMouseMove, 1, 515));
  frm_->Timer1_Timer();
  EXPECT_EQ(frm_->Tag(), "3");
  EXPECT_EQ(about_, 1);
  EXPECT_FALSE(IconFileExists());
  EXPECT_EQ(tray_.Ops().back(), kNimModify);
}

TEST_F(QtRig, BrokenIconFileKeepsThePreviousIcon) {
  frm_->Form_Load();
  const Handle before = window_->IconHandle();
  std::string error;
  const std::string bad = runtimeDir_ + "/bad.ico";
  std::ofstream(bad) << "not an icon at all";
  EXPECT_FALSE(window_->LoadIconFile(bad, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(window_->IconHandle(), before);
  EXPECT_FALSE(qt::FindIcon(before).isNull());
}

// The user sees a failing tick in the real tray icon's tooltip, and the
// usual text comes back with the first tick that works.
TEST_F(QtRig, FaultShowsInTheTrayTooltipUntilATickSucceeds) {
  qt::QtNotifyArea area;
  FrmMain frm(platform_, area, *window_, [] {});
  window_->SetEvents(&frm);
  frm.Form_Load();
  EXPECT_EQ(area.Icon()->toolTip(), QString::fromUtf8(kTooltip));
  // A private folder opened to everyone is refused: no icon file this time.
  ASSERT_EQ(chmod(runtimeDir_.c_str(), 0777), 0);
  frm.Timer1_Timer();
  frm.Timer1_Timer();
  EXPECT_EQ(area.Icon()->toolTip(),
            QString::fromUtf8("Tarmolin - b\xC5\x82\xC4\x85" "d: z\xC5\x82y folder tymczasowy"));
  EXPECT_FALSE(area.Icon()->icon().isNull());
  ASSERT_EQ(chmod(runtimeDir_.c_str(), 0700), 0);
  frm.Timer1_Timer();
  EXPECT_EQ(area.Icon()->toolTip(), QString::fromUtf8(kTooltip));
  EXPECT_EQ(frm.Tag(), "4");
  window_->SetEvents(frm_.get());
}

}  // namespace
}  // namespace tarmolin

