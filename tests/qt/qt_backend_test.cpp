// The real Qt backend, headless (offscreen), with a recording notification
// area in place of the desktop's tray.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>

#include "data/embedded.h"
#include "icon/count_art.h"
#include "platform/qt/qt_counter_icon.h"
#include "platform/qt/qt_handles.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_tray.h"
#include "tests/core/doubles.h"
#include "tests/core/watched_platform.h"
#include "tests/support/qt_offscreen.h"
#include "tests/support/show_count.h"
#include "tests/counter/counter_reader.h"
#include "tray/frm_main.h"
#include "tests/core/frm_main_probe.h"

namespace tarmolin {
namespace {

// Runs the program's own code with the real backend and the real h.dat, in
// a private temporary folder of the test's own.
class QtRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(runtimeDir_.empty());
    program_ = std::make_unique<test::QtProgram>(platform_, tray_, [this] { ++about_; });
    window_ = &program_->window;
    frm_ = &program_->frm;
  }
  void TearDown() override { program_.reset(); }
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

  test::RuntimeDir runtime_{"tarmolin-test"};
  const std::string& runtimeDir_ = runtime_.path();
  qt::QtPlatform platform_;
  test::RecordingTray tray_;
  std::unique_ptr<test::QtProgram> program_;
  qt::QtMainWindow* window_ = nullptr;
  FrmMain* frm_ = nullptr;
  int about_ = 0;
};

TEST_F(QtRig, LoadShowsTheFirstCountInTheTray) {
  frm_->Form_Load();
  EXPECT_EQ(FrmMainProbe::Tag(*frm_), "1");
  EXPECT_EQ(FrmMainProbe::TmpPath(*frm_), runtimeDir_ + "/");
  ASSERT_EQ(tray_.Ops(), (std::vector<std::uint32_t>{kNimAdd, kNimModify}));
  // The refresh hands over an icon that the backend can still find.
  const QIcon icon = qt::FindIcon(tray_.calls[1].data.hIcon);
  ASSERT_FALSE(icon.isNull());
  EXPECT_TRUE(qt::FindIcon(tray_.calls[0].data.hIcon).isNull());  // design-time icon released
  EXPECT_FALSE(IconFileExists());
  EXPECT_EQ(platform_.TwipsPerPixelX(), 15.0);
  // Kept out of the task list by how the backend makes the hidden window.
  EXPECT_EQ(window_->windowType(), Qt::Tool);
  EXPECT_FALSE(window_->isVisible());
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
    std::string keep = FrmMainProbe::TmpPath(*frm_) + "keep/";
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

// The platform as the window sees it at another screen DPI: the twips
// scale is the one thing that changes.
struct DpiPlatform final : test::WatchedPlatform<qt::QtPlatform> {
  explicit DpiPlatform(double dpi) : dpi(dpi) {}
  double TwipsPerPixelX() const override { return 1440.0 / dpi; }
  double TwipsPerPixelY() const override { return 1440.0 / dpi; }
  double dpi;
};

test::Picture ToPicture(const QImage& image) {
  test::Picture p{image.width(), {}};
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) p.px.push_back(image.pixel(x, y) & 0xFFFFFF);
  return p;
}

// The tick's drawing for one count, at the platform's DPI, in the test's
// runtime folder; the icon file's bytes.
std::vector<std::uint8_t> ShowCount(Platform& platform, qt::QtMainWindow& window, int count,
                                    const std::string& dir) {
  std::string error;
  std::vector<std::uint8_t> file = test::ShowCount(platform, window, count, dir, &error);
  EXPECT_EQ(file.size(), kIconFileSize) << count << ": " << error;
  return file;
}

// The count's glyphs, with the real backend: each count of the table gives
// exactly the icon file of its 32-px picture (the window prints what every
// other size draws; the same file as the Windows backend's), and the icon
// the tray gets is at each size that size's picture, in the icon's two
// colours only.
TEST_F(QtRig, EachCountGivesTheFacesIconAtEverySize) {
  std::vector<std::uint8_t> head;
  ASSERT_TRUE(platform_.Files().ReadAll(platform_.AppPath() + "/h.dat", head, nullptr));
  const std::string dir = runtimeDir_ + "/";
  for (const test::CounterCase& c : test::kCounterCases) {
    const std::string text = test::CountText(c.count);
    const std::vector<std::uint8_t> file = ShowCount(platform_, *window_, c.count, dir);
    EXPECT_EQ(file, test::ExpectedIconFile(head, test::ExpectedInk(c.count), c.inkIndex)) << text;

    const QIcon icon = qt::FindIcon(window_->IconHandle());
    const std::uint32_t ink = test::kPalette[static_cast<std::size_t>(c.inkIndex)];
    for (int size : test::kIconSizes) {
      const test::Picture p = ToPicture(icon.pixmap(QSize(size, size), 1.0).toImage());
      ASSERT_EQ(p.size, size) << text;
      EXPECT_EQ(test::Colours(p), (std::set<std::uint32_t>{test::kPaperRgb, ink})) << text << " at " << size;
      EXPECT_EQ(test::InkOf(p), test::ExpectedInk(c.count, size)) << text << " at " << size;
    }
    // A StatusNotifierItem offers every tray size, each drawn for itself.
    const QList<QImage> offered = qt::TrayIconImages(icon);
    ASSERT_EQ(offered.size(), static_cast<qsizetype>(std::size(qt::kTrayIconSizes)));
    for (const QImage& image : offered) {
      const test::Picture p = ToPicture(image);
      EXPECT_EQ(test::Colours(p).size(), 2u) << text << " at " << p.size;
      EXPECT_EQ(test::ReadText(test::InkOf(p)), text) << p.size << test::Art(test::InkOf(p));
    }
  }
  EXPECT_TRUE(platform_.Files().ReadAll(platform_.AppPath() + "/h.dat", head, nullptr));
}

// An XEmbed tray paints the icon into its slot: a 22-px slot gets the
// 22-px picture, and at a scale factor of 2 the 44-px one, pixel for pixel.
TEST_F(QtRig, PaintedSlotHoldsThePictureForItsDevicePixels) {
  ShowCount(platform_, *window_, 188, runtimeDir_ + "/");
  const QIcon icon = qt::FindIcon(window_->IconHandle());
  for (const qreal dpr : {1.0, 2.0}) {
    const int device = static_cast<int>(22 * dpr);
    QImage slot(device, device, QImage::Format_RGB32);
    slot.setDevicePixelRatio(dpr);
    slot.fill(Qt::white);
    {
      QPainter painter(&slot);
      icon.paint(&painter, QRect(0, 0, 22, 22));
    }
    slot.setDevicePixelRatio(1.0);
    EXPECT_EQ(test::InkOf(ToPicture(slot)), test::InkOf(ToPicture(icon.pixmap(QSize(device, device), 1.0).toImage())))
        << dpr;
    EXPECT_EQ(test::ReadText(test::InkOf(ToPicture(slot))), "188") << dpr;
  }
}

// Under a real display whose logical DPI the font DPI sets (the xcb
// platform, QT_FONT_DPI; tests/qt/font_dpi.sh), the platform's twips scale
// is that DPI, so the counter tests above ran at it.
TEST_F(QtRig, TwipsScaleIsTheScreensDpi) {
  const char* dpi = std::getenv("TARMOLIN_EXPECT_DPI");
  if (!dpi) GTEST_SKIP() << "run by the font DPI test";
  EXPECT_DOUBLE_EQ(platform_.TwipsPerPixelX(), 1440.0 / std::atoi(dpi));
  EXPECT_DOUBLE_EQ(platform_.TwipsPerPixelY(), 1440.0 / std::atoi(dpi));
}

// The icon file is the same at every screen DPI (the twips scale the
// window draws, reads and samples with), from 60 to 288 DPI: no column or
// row is skipped where 1440 / DPI is not whole, and under about 84 DPI,
// where pichook is smaller than the icon, none reads as outside it.
TEST_F(QtRig, IconFileIsTheSameAtEveryDpi) {
  const std::string dir = runtimeDir_ + "/";
  std::map<int, std::vector<std::uint8_t>> at96;
  for (const double dpi : {96.0, 60.0, 72.0, 83.0, 120.0, 144.0, 168.0, 192.0, 216.0, 240.0, 288.0}) {
    DpiPlatform platform(dpi);
    qt::QtMainWindow window(platform, kFrmMain);
    for (int count : {0, 42, 188, 1440, 99999, 525600, 1234567}) {
      const std::vector<std::uint8_t> file = ShowCount(platform, window, count, dir);
      ASSERT_EQ(file.size(), kIconFileSize) << dpi;
      if (dpi == 96.0) at96[count] = file;
      EXPECT_EQ(file, at96[count]) << count << " at " << dpi << " DPI";
    }
  }
}

TEST_F(QtRig, EventsDueDuringATickRunInsideIt) {
  frm_->Form_Load();
  // A timer event and a double-click that are due when the tick lets
  // pending events run: both run inside it.
  QTimer::singleShot(0, [this] { frm_->Timer1_Timer(); });
  QCoreApplication::postEvent(window_->findChild<QWidget*>(),
                              new qt::TrayMessageEvent(kWmMouseMove, 1, 515));
  frm_->Timer1_Timer();
  EXPECT_EQ(FrmMainProbe::Tag(*frm_), "3");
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
  const QString usual = QString::fromUtf8(kTooltip) + QStringLiteral("\nmniej ni\u017C minuta");
  EXPECT_EQ(area.Icon()->toolTip(), usual);
  // A private folder opened to everyone is refused: no icon file this time.
  ASSERT_EQ(chmod(runtimeDir_.c_str(), 0777), 0);
  frm.Timer1_Timer();
  frm.Timer1_Timer();
  EXPECT_EQ(area.Icon()->toolTip(),
            QString::fromUtf8("Tarmolin - b\xC5\x82\xC4\x85" "d: z\xC5\x82y folder tymczasowy"));
  EXPECT_FALSE(area.Icon()->icon().isNull());
  ASSERT_EQ(chmod(runtimeDir_.c_str(), 0700), 0);
  frm.Timer1_Timer();
  EXPECT_EQ(area.Icon()->toolTip(), QString::fromUtf8(kTooltip) + QStringLiteral("\n3 minuty"));
  EXPECT_EQ(FrmMainProbe::Tag(frm), "4");
  window_->SetEvents(frm_);
}

}  // namespace
}  // namespace tarmolin

