/*
 * Builds the counter's tray icon as an icon engine: asked for exactly the loaded file's square
 * size it returns the file's picture, and at any other size it asks the painter for a fresh
 * picture and turns its colours into an RGB32 image. Nothing is cached, so each request paints
 * anew. The tray helpers below list the icon's square sizes and paint each one into an ARGB32
 * buffer, the form a StatusNotifierItem hands to hosts.
 */
#include "platform/qt/qt_counter_icon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <utility>

namespace tarmolin::qt {

QImage PaintedImage(const IconPainter& painter, int size) {
  QImage image(size, size, QImage::Format_RGB32);
  const std::vector<Colour> px = painter(size);
  // A painter result that is not exactly size x size colours gives a plain white picture instead
  // of being read past its end.
  if (px.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size)) {
    image.fill(Qt::white);
    return image;
  }
  for (int y = 0; y < size; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size; ++x) {
      const Colour c = px[static_cast<std::size_t>(y * size + x)];
      // Colour keeps red in the low byte, green in the next and blue in the third; any higher byte
      // is dropped. For example 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF.
      row[x] = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    }
  }
  return image;
}

namespace {

class CounterIconEngine final : public QIconEngine {
 public:
  CounterIconEngine(QImage file, IconPainter painter)
      : file_(std::move(file)), painter_(std::move(painter)) {}

  // Square pictures: the side is the smaller of the two.
  QImage Image(int side) const {
    // The file's own picture serves only a square request of exactly its size: a 32 x 32 file
    // answers 32, but a request for 44 is painted.
    if (side == file_.width() && side == file_.height()) return file_;
    return PaintedImage(painter_, side);
  }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    // Drawn one picture pixel per device pixel: at a scale factor of 2 a
    // 22-px slot gets a 44-px picture, not a 22-px one enlarged.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // A 22 x 22 slot at a ratio of 1.25 asks for lround(27.5) = 28 device pixels. That is 22.4
    // logical pixels, so the next lines place it 0.2 px left of and above the slot.
    const int side = static_cast<int>(std::lround(std::min(rect.width(), rect.height()) * dpr));
    if (side <= 0) return;
    QImage image = Image(side);
    image.setDevicePixelRatio(dpr);
    const qreal logical = side / dpr;
    const QPointF at(rect.x() + (rect.width() - logical) / 2, rect.y() + (rect.height() - logical) / 2);
    painter->drawImage(at, image);
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    return {side, side};
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
    const int side = std::min(size.width(), size.height());
    return side > 0 ? QPixmap::fromImage(Image(side)) : QPixmap();
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal scale) override {
    // A 22 x 22 request at scale 2 paints a 44-pixel picture and marks it ratio 2, so it still
    // covers 22 logical pixels.
    QPixmap p = pixmap(size * scale, mode, state);
    p.setDevicePixelRatio(scale);
    return p;
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    // Every tray size is listed whatever the file holds, so TraySizes offers all of them for a
    // counter icon.
    for (int s : kTrayIconSizes) sizes.push_back({s, s});
    return sizes;
  }
  // Only the file decides nullness: a null file makes the icon null even when a painter is set.
  bool isNull() override { return file_.isNull(); }
  QString key() const override { return QStringLiteral("tarmolin-counter"); }
  QIconEngine* clone() const override { return new CounterIconEngine(file_, painter_); }

 private:
  QImage file_;
  IconPainter painter_;
};

}  // namespace

QIcon CounterIcon(const QImage& file, IconPainter painter) {
  // Converted once here, so the file's picture has the same format as a painted one.
  return QIcon(new CounterIconEngine(file.convertToFormat(QImage::Format_RGB32),
                                     std::move(painter)));
}

QList<int> TraySizes(const QIcon& icon) {
  QList<int> sizes;
  for (const QSize& size : icon.availableSizes())
    if (size.width() == size.height() && size.width() > 0) sizes.push_back(size.width());
  // An icon that offers no square size, such as a null one, still gets one 32-pixel picture.
  if (sizes.isEmpty()) sizes = {32};
  return sizes;
}

void PaintTrayIcon(const QIcon& icon, int size, uchar* argb32) {
  // Painted into the caller's buffer rather than through a QPixmap, so
  // that a change costs one picture a size and no copies of it.
  QImage target(argb32, size, size, size * 4, QImage::Format_ARGB32);
  // The buffer may still hold an earlier picture, and an icon that does not fill the square must
  // leave the rest transparent.
  target.fill(Qt::transparent);
  QPainter painter(&target);
  icon.paint(&painter, QRect(0, 0, size, size));
}

QList<QImage> TrayIconImages(const QIcon& icon) {
  QList<QImage> out;
  for (int size : TraySizes(icon)) {
    QImage image(size, size, QImage::Format_ARGB32);
    // The QImage owns the buffer, and the painter inside PaintTrayIcon has finished by the time
    // the image is stored.
    PaintTrayIcon(icon, size, image.bits());
    out.push_back(image);
  }
  return out;
}

}  // namespace tarmolin::qt
