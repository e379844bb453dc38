// Renders the tray icon the real program hands to the tray at several
// counts, for the README: one column per count, showing the picture drawn
// for a tray of 16, 20, 22, 24 and 32 px, each enlarged 4 times.
// Usage: tray_icons OUT.png
#include <QPainter>
#include <cstdio>
#include <iterator>
#include <string>

#include "platform/qt/qt_handles.h"
#include "tests/support/qt_offscreen.h"
#include "tests/support/show_count.h"

namespace {
class KeepTray final : public tarmolin::NotifyArea {
 public:
  tarmolin::Handle icon = 0;
  bool Notify(std::uint32_t, const tarmolin::TrayData& d) override {
    icon = d.hIcon;
    return true;
  }
};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  tarmolin::test::OffscreenApp app(argc, argv);
  tarmolin::test::RuntimeDir runtime("tarmolin-shots");
  if (runtime.path().empty()) return 1;
  tarmolin::qt::QtPlatform platform;
  KeepTray tray;
  tarmolin::test::QtProgram program(platform, tray);
  tarmolin::FrmMain& frm = program.frm;
  tarmolin::qt::QtMainWindow& window = program.window;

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
      std::string error;
      const bool made = !tarmolin::test::ShowCount(platform, window, count,
                                                   runtime.path() + "/", &error)
                             .empty();
      if (!made) std::fprintf(stderr, "tray_icons: %d: %s\n", count, error.c_str());
      ok = made && ok;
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
  return sheet.save(QString::fromLocal8Bit(argv[1])) && ok ? 0 : 1;
}
