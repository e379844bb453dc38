#include "platform/qt/qt_screen.h"

#include <QGuiApplication>
#include <QScreen>

namespace tarmolin::qt {

Dpi ScreenDpi() {
  const QScreen* s = QGuiApplication::primaryScreen();
  const auto positive = [](double v) { return v > 0 ? v : 96.0; };
  if (!s) return {96.0, 96.0};
  return {positive(s->logicalDotsPerInchX()), positive(s->logicalDotsPerInchY())};
}

}  // namespace tarmolin::qt
