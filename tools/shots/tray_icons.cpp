// Renders the tray icon the real program hands to the tray at several
// counts, for the README: one column per count, showing the picture drawn
// for a tray of 16, 20, 22, 24 and 32 px, each enlarged 4 times.
// Usage: tray_icons OUT.png
#include <QApplication>
#include <QPainter>
#include <cstdlib>
#include <iterator>
#include <string>

#include "data/embedded.h"
#include "icon/count_art.h"
#include "platform/qt/qt_handles.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_services.h"
#include "tray/frm_main.h"

namespace {
class KeepTray final : public tarmolin::NotifyArea {
 public:
  tarmolin::Handle icon = 0;
  bool Notify(std::uint32_t, const tarmolin::TrayData& d) override {
    icon = d.hIcon;
    return true;
  }
};

class WindowPicture final : public tarmolin::PictureReader {
 public:
  explicit WindowPicture(const tarmolin::MainWindow& w) : w_(w) {}
  tarmolin::Colour Point(double x, double y) const override { return w_.PichookPoint(x, y); }

 private:
  const tarmolin::MainWindow& w_;
};

// A count past those the ticks reach here, drawn into the window as a tick
// draws it: printed, the icon file written and loaded with its painter.
bool ShowCount(tarmolin::Platform& platform, tarmolin::qt::QtMainWindow& window, int count,
               const std::string& dir) {
  const std::string text = std::to_string(count);
  window.SetBackColor(tarmolin::kWhite);
  window.Cls();
  window.PSet(0, 0, tarmolin::kWhite);
  window.SetFontSize(16);
  window.SetFontBold(true);
  window.Print(text);
  window.CopyImageToPichook();
  const WindowPicture picture(window);
  if (!tarmolin::MakeIco({platform.TwipsPerPixelX(), platform.TwipsPerPixelY(), picture,
                          platform.Files(), platform.AppPath(), '/', dir,
                          tarmolin::CounterText(count + 1)})
           .ok())
    return false;
  window.SetIconPainter(tarmolin::CountPainter(text, tarmolin::DigitCode(count + 1)));
  const std::string file = dir + tarmolin::IconFileName(0);
  std::string error;
  const bool ok = window.LoadIconFile(file, &error);
  std::remove(file.c_str());
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  char tmpl[] = "/tmp/tarmolin-shots-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  setenv("XDG_RUNTIME_DIR", tmpl, 1);
  QApplication app(argc, argv);
  tarmolin::qt::QtPlatform platform;
  tarmolin::qt::QtMainWindow window(platform, tarmolin::kFrmMain);
  KeepTray tray;
  tarmolin::FrmMain frm(platform, tray, window, [] {});
  window.SetEvents(&frm);

  // Up to a day by real ticks; beyond, as a tick draws the count.
  const int lastTicked = 1440;
  const int counts[] = {0, 7, 42, 75, 99, 100, 188, 999, 1000, 1440, 10000, 99999, 525600};
  const int sizes[] = {16, 20, 22, 24, 32};
  const int scale = 4, gap = 12, column = 32 * scale + gap;
  int height = gap;
  for (int size : sizes) height += size * scale + gap;
  QImage sheet(static_cast<int>(std::size(counts)) * column + gap, height, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int shown = 0, drawn = 0;
  bool ok = true;
  frm.Form_Load();  // draws "<1"
  for (int count : counts) {
    if (count <= lastTicked) {
      while (drawn < count) {
        frm.Timer1_Timer();
        ++drawn;
      }
    } else {
      ok = ShowCount(platform, window, count, std::string(tmpl) + "/") && ok;
    }
    const QIcon icon = tarmolin::qt::FindIcon(count <= lastTicked ? tray.icon : window.IconHandle());
    int y = gap;
    for (int size : sizes) {
      const QImage image = icon.pixmap(QSize(size, size), 1.0).toImage();
      p.drawImage(QRect(gap + shown * column, y, size * scale, size * scale), image);
      y += size * scale + gap;
    }
    ++shown;
  }
  p.end();
  ok = sheet.save(QString::fromLocal8Bit(argv[1])) && ok;
  (void)!std::system((std::string("rm -rf ") + tmpl).c_str());
  return ok ? 0 : 1;
}
