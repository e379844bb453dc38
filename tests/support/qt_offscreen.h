// The program on the real Qt backend, headless: an offscreen application,
// a private runtime folder for the icon file, and the hidden main window
// with FrmMain wired to it as the entry point wires them. The backend
// tests, the tick benchmark and the README's tray pictures start from it.
#pragma once

#include <stdlib.h>

#include <QApplication>
#include <functional>
#include <string>
#include <utility>

#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_services.h"
#include "tests/support/temp_dir.h"
#include "tray/frm_main.h"

namespace tarmolin::test {

// The application object on Qt's offscreen platform, chosen before the
// object exists. Closing the last window (an About window) ends nothing.
class OffscreenApp {
 public:
  OffscreenApp(int& argc, char** argv) : app_(Offscreen(argc), argv) {
    QApplication::setQuitOnLastWindowClosed(false);
  }

 private:
  static int& Offscreen(int& argc) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return argc;
  }
  QApplication app_;
};

// A private folder that is the runtime folder (XDG_RUNTIME_DIR), where the
// program keeps its icon file, while it lives.
class RuntimeDir : public TempDir {
 public:
  explicit RuntimeDir(const char* prefix) : TempDir(prefix) {
    if (!path().empty()) setenv("XDG_RUNTIME_DIR", path().c_str(), 1);
  }
};

// The hidden main window on the backend's own services, and FrmMain on
// `platform` (the backend's, or a test's wrapper around it) reporting
// through the window's events.
struct QtProgram {
  QtProgram(qt::QtPlatform& backend, Platform& platform, NotifyArea& tray,
            std::function<void()> showAbout)
      : window(backend, kFrmMain), frm(platform, tray, window, std::move(showAbout)) {
    window.SetEvents(&frm);
  }
  QtProgram(qt::QtPlatform& backend, NotifyArea& tray,
            std::function<void()> showAbout = [] {})
      : QtProgram(backend, backend, tray, std::move(showAbout)) {}
  ~QtProgram() { window.SetEvents(nullptr); }
  QtProgram(const QtProgram&) = delete;
  QtProgram& operator=(const QtProgram&) = delete;

  qt::QtMainWindow window;
  FrmMain frm;
};

}  // namespace tarmolin::test
