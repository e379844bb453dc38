// What both Qt windows share: the screen's DPI, colours and the fallback
// faces.
#pragma once

#include <QColor>
#include <QStringList>

#include "platform/platform.h"

namespace tarmolin::qt {

struct Dpi {
  double x, y;
};
// The primary screen's logical DPI, X and Y (96 where there is no screen):
// the one source of the twips scale in this backend.
Dpi ScreenDpi();

// A 0xBBGGRR colour.
inline QColor ToQColor(Colour c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Faces with Arial's metrics, the first one installed wins.
inline QStringList ArialMetricFamilies() {
  return {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
          QStringLiteral("Arial")};
}

}  // namespace tarmolin::qt
