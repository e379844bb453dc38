// Renders the tray icon the real program hands to the tray at the counts
// "<1", 7, 75 and 123, enlarged 8 times side by side, for the README.
// Usage: tray_icons OUT.png
#include <QApplication>
#include <QPainter>
#include <cstdlib>

#include "data/embedded.h"
#include "platform/qt/qt_handles.h"
#include "platform/qt/qt_platform.h"
#include "tray/frm_main.h"

namespace {
class KeepTray final : public tarmolin::NotifyArea {
 public:
  tarmolin::Handle icon = 0;
  bool Shell_NotifyIcon(std::uint32_t, const tarmolin::TrayData& d) override {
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
  tarmolin::qt::QtMainWindow window(platform);
  KeepTray tray;
  tarmolin::FrmMain frm(platform, tray, window, [] {});
  window.SetEvents(&frm);

  const int scale = 8, gap = 16;
  QImage sheet(4 * 32 * scale + 5 * gap, 32 * scale + 2 * gap, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  QPainter p(&sheet);
  int shown = 0, drawn = 0;
  frm.Form_Load();  // draws "<1"
  for (int count : {0, 7, 75, 123}) {
    while (drawn < count) {
      frm.Timer1_Timer();
      ++drawn;
    }
    const QImage icon = tarmolin::qt::FindIcon(tray.icon).pixmap(32, 32).toImage();
    p.drawImage(QRect(gap + shown * (32 * scale + gap), gap, 32 * scale, 32 * scale), icon);
    ++shown;
  }
  p.end();
  const bool ok = sheet.save(QString::fromLocal8Bit(argv[1]));
  std::system((std::string("rm -rf ") + tmpl).c_str());
  return ok ? 0 : 1;
}
