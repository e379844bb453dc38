// What both Qt windows share: the screen's DPI, colours and the fallback
// faces.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include "platform/platform.h"

namespace tarmolin::qt {

struct Dpi {
  double x, y;
};
// The primary screen's logical DPI, X and Y (96 where there is no screen):
// the one source of the twips scale in this backend.
Dpi ScreenDpi();

// The activation token a tray host handed the item just before a click
// (Wayland's xdg-activation): the next window shown takes it, so that the
// compositor lets it have the focus. A newer token replaces an older one.
void SetPendingActivationToken(const QString& token);
// Hands the pending token to Qt's Wayland window, which reads it from the
// environment when the window asks to be activated; nothing if none.
void UsePendingActivationToken();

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
