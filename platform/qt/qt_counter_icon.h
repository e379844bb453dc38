// The counter's tray icon for Qt: drawn at whatever size the tray asks for,
// never scaled from another size, and the same sizes handed to
// StatusNotifierItem hosts, which pick their own.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

#include "platform/platform.h"

namespace tarmolin::qt {

// The sizes a StatusNotifierItem offers and the icon lists as available,
// in pixels: the common tray sizes. Any other size is drawn when asked for;
// each offered size is drawn and sent every tick, and ten sizes made the
// program's heap creep over a long run (136 KiB in 640 ticks), six do not.
inline constexpr int kTrayIconSizes[] = {16, 20, 22, 24, 32, 48};

// The painter's picture at size x size pixels.
QImage PaintedImage(const IconPainter& painter, int size);

// An icon that is `file` at the file's size and the painter's own picture
// at every other size. It caches nothing.
QIcon CounterIcon(const QImage& file, IconPainter painter);

// The icon at each of the tray sizes, one pixel a pixel, for a
// StatusNotifierItem's IconPixmap; only the sizes it holds for an icon of
// fixed sizes.
QList<QImage> TrayIconImages(const QIcon& icon);

}  // namespace tarmolin::qt
