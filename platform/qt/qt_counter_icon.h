// The counter's tray icon for Qt: drawn at whatever size the tray asks for,
// never scaled from another size, and the same sizes handed to
// StatusNotifierItem hosts, which pick their own.
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>

#include "platform/platform.h"

namespace tarmolin::qt {

// The sizes trays show icons at, in pixels: what a StatusNotifierItem
// offers and what the icon lists as available.
inline constexpr int kTrayIconSizes[] = {16, 19, 20, 22, 24, 32, 40, 44, 48, 64};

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
