// Renders the tray icon the real program hands to the tray at several
// counts, for the README: one column per count, showing it at 16, 22 and
// 32 px (as Qt scales it for a tray of that size), each enlarged 6 times.
// Usage: tray_icons OUT.png
#include <QApplication>
#include <QPainter>
#include <cstdlib>
#include <iterator>

#include "data/embedded.h"
#include "platform/qt/qt_handles.h"
#include "platform/qt/qt_platform.h"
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

  const int counts[] = {0, 7, 42, 75, 99, 100, 111, 130, 188, 999};
  const int sizes[] = {16, 22, 32};
  const int scale = 6, gap = 12, column = 32 * scale + gap;
  QImage sheet(static_cast<int>(std::size(counts)) * column + gap,
               (16 + 22 + 32) * scale + 4 * gap, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int shown = 0, drawn = 0;
  frm.Form_Load();  // draws "<1"
  for (int count : counts) {
    while (drawn < count) {
      frm.Timer1_Timer();
      ++drawn;
    }
    const QIcon icon = tarmolin::qt::FindIcon(tray.icon);
    int y = gap;
    for (int size : sizes) {
      const QImage image = icon.pixmap(size, size).toImage();
      p.drawImage(QRect(gap + shown * column, y, size * scale, size * scale), image);
      y += size * scale + gap;
    }
    ++shown;
  }
  p.end();
  const bool ok = sheet.save(QString::fromLocal8Bit(argv[1]));
  (void)!std::system((std::string("rm -rf ") + tmpl).c_str());
  return ok ? 0 : 1;
}
