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
// in device pixels: the logical slot sizes hosts draw (16 GNOME and waybar,
// 19 swaybar, 20 and 24 Windows at 125 and 150 %, 22 Xfce, LXQt and Plasma,
// 32) times the desktop scales 1, 1.25, 1.5, 1.75, 2, 2.5 and 3, each
// product both rounded down and up, since hosts differ in which they do.
// A host that takes the nearest or the smallest picture at least its slot
// (Plasma, LXQt, swaybar, GNOME) so finds one drawn for its slot exactly.
// The pictures are drawn only when a host asks for them, once per change.
inline constexpr int kTrayIconSizes[] = {16, 19, 20, 22, 23, 24, 25, 27, 28, 29, 30,
                                         32, 33, 34, 35, 36, 38, 39, 40, 42, 44, 47,
                                         48, 50, 55, 56, 57, 60, 64, 66, 72, 80, 96};

// The painter's picture at size x size pixels.
QImage PaintedImage(const IconPainter& painter, int size);

// An icon that is `file` at the file's size and the painter's own picture
// at every other size. It caches nothing.
QIcon CounterIcon(const QImage& file, IconPainter painter);

// The sizes a StatusNotifierItem offers of `icon`: the tray sizes for the
// counter, only the sizes it holds for an icon of fixed sizes.
QList<int> TraySizes(const QIcon& icon);

// Paints `icon` one picture pixel a pixel into `argb32`, a size x size
// ARGB32 buffer (native byte order) that the caller owns and may reuse.
void PaintTrayIcon(const QIcon& icon, int size, uchar* argb32);

// The icon at each of TraySizes, as a StatusNotifierItem's IconPixmap
// holds them.
QList<QImage> TrayIconImages(const QIcon& icon);

}  // namespace tarmolin::qt
