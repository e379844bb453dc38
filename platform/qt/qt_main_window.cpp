#include "platform/qt/qt_main_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <utility>

#include "data/embedded.h"
#include "icon/count_art.h"
#include "platform/qt/qt_counter_icon.h"
#include "platform/qt/qt_handles.h"
#include "platform/twips.h"

namespace tarmolin::qt {

namespace {
// An icon of one fixed picture that scales on demand and caches nothing.
// Qt's own pixmap icon puts each scaled copy into the global pixmap cache,
// keyed by the picture; with a new picture every tick, the tray's repaint
// added one entry a tick until the cache's 10 MB limit.
class FixedIconEngine final : public QIconEngine {
 public:
  explicit FixedIconEngine(QPixmap pixmap) : pixmap_(std::move(pixmap)) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize size = actualSize(rect.size(), QIcon::Normal, QIcon::Off);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(rect.center());
    painter->drawPixmap(target, pixmap_);
    painter->restore();
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    QSize s = pixmap_.size();
    if (s.width() > size.width() || s.height() > size.height())
      s.scale(size, Qt::KeepAspectRatio);
    return s;
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const QSize s = actualSize(size, mode, state);
    return s == pixmap_.size() ? pixmap_
                               : pixmap_.scaled(s, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                       qreal) override {
    return pixmap(size, mode, state);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {pixmap_.size()}; }
  bool isNull() override { return pixmap_.isNull(); }
  QString key() const override { return QStringLiteral("tarmolin-fixed"); }
  QIconEngine* clone() const override { return new FixedIconEngine(pixmap_); }

 private:
  QPixmap pixmap_;
};

QIcon FixedIcon(const QImage& image) {
  return QIcon(new FixedIconEngine(QPixmap::fromImage(image)));
}

}  // namespace

// --- Pichook --------------------------------------------------------------

QEvent::Type TrayMessageEvent::Kind() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

bool Pichook::event(QEvent* e) {
  if (e->type() == TrayMessageEvent::Kind()) {
    const auto* m = static_cast<TrayMessageEvent*>(e);
    // The callback message is taken for a mouse move whose position carries
    // the number of the mouse message, as the Windows shell delivers it.
    if (m->message == kWmMouseMove && onMouseMove) {
      const auto l = static_cast<std::uint32_t>(m->lParam);
      onMouseMove(l & 0xFFFF);
    }
    return true;
  }
  return QWidget::event(e);
}

// --- QtMainWindow ---------------------------------------------------------

QtMainWindow::QtMainWindow(Platform& platform, const MainWindowDef& def)
    : platform_(platform), pichook_(new Pichook(this)) {
  setWindowTitle(QString::fromUtf8(def.title));
  setWindowFlag(Qt::Tool);  // never in a task list
  const Dpi dpi = CurrentDpi();
  const auto px = [dpi](double twips) { return TwipsToPixels(twips, dpi.x); };
  const auto py = [dpi](double twips) { return TwipsToPixels(twips, dpi.y); };
  setGeometry(QRect(px(def.left), py(def.top), px(def.width), py(def.height)));
  pichookSize_ = QSize(px(def.pichookWidth), py(def.pichookHeight));
  pichook_->setGeometry(QRect(QPoint(px(def.pichookLeft), py(def.pichookTop)), pichookSize_));
  pichook_->onMouseMove = [this](int pixels) {
    if (events_) events_->pichook_MouseMove(PixelsToTwips(pixels, CurrentDpi().x));
  };

  // The window is never shown and only pichook's part of its drawing is
  // ever read, so the surface is that part (a 312 x 254 one was 310 KiB
  // for nothing); at least the printed count's size, which under about
  // 84 DPI is larger than pichook.
  surface_ = QImage(PictureSize(), QImage::Format_RGB32);
  surface_.fill(palette().color(QPalette::Window));

  handle_ = RegisterWindow(this);
  pichookHandle_ = RegisterWindow(pichook_);
  QImage design;
  design.loadFromData(kWaitIco, static_cast<int>(kWaitIco_size), "ICO");
  ReplaceIcon(FixedIcon(design));
  // A native window, so that a close request from outside reaches it.
  (void)winId();

  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(def.timerIntervalMs);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] {
    if (events_) events_->Timer1_Timer();
  });
  timer_.start();
}

QtMainWindow::~QtMainWindow() {
  ReleaseIcon(iconHandle_);
  ForgetWindow(pichookHandle_);
  ForgetWindow(handle_);
}

Dpi QtMainWindow::CurrentDpi() const {
  // The platform's twips scale is the one DPI this window knows: the icon
  // builder samples with the same scale as it is drawn and read here, even
  // after the screen's DPI changes.
  return {1440.0 / platform_.TwipsPerPixelX(), 1440.0 / platform_.TwipsPerPixelY()};
}

QPoint QtMainWindow::ToPixels(double x, double y) const {
  const Dpi dpi = CurrentDpi();
  return QPoint(TwipsToPixels(x, dpi.x), TwipsToPixels(y, dpi.y));
}

void QtMainWindow::Cls() {
  surface_.fill(ToQColor(draw_.back));
  draw_.x = draw_.y = 0;
}

void QtMainWindow::PSet(double x, double y, Colour c) {
  const QPoint p = ToPixels(x, y);
  if (surface_.valid(p)) surface_.setPixelColor(p, ToQColor(c));
  draw_.x = x;
  draw_.y = y;
}

void QtMainWindow::SetFontSize(double points) { draw_.fontPoints = points; }
void QtMainWindow::SetFontBold(bool bold) { draw_.fontBold = bold; }

void QtMainWindow::Print(std::string_view text) {
  // The count's own glyphs, one picture pixel per surface pixel, ink only:
  // the same pixels as the Windows backend's and as every tray size's.
  const std::vector<std::uint8_t> art = DrawCount(text, kPrintedCountSize);
  const QPoint at = ToPixels(draw_.x, draw_.y);
  for (int y = 0; y < kPrintedCountSize; ++y)
    for (int x = 0; x < kPrintedCountSize; ++x) {
      const QPoint p(at.x() + x, at.y() + y);
      if (art[static_cast<std::size_t>(y * kPrintedCountSize + x)] && surface_.valid(p))
        surface_.setPixel(p, qRgb(0, 0, 0));
    }
}

QSize QtMainWindow::PictureSize() const {
  return pichookSize_.expandedTo(QSize(kPrintedCountSize, kPrintedCountSize));
}

void QtMainWindow::CopyImageToPichook() {
  // The picture holds the whole printed count even where pichook is
  // smaller (under about 84 DPI), so the icon file is the same at every DPI.
  picture_ = surface_.copy(QRect(QPoint(0, 0), PictureSize()));
}

Colour QtMainWindow::PichookPoint(double x, double y) const {
  const QPoint p = ToPixels(x, y);
  const QSize size = PictureSize();
  if (p.x() < 0 || p.y() < 0 || p.x() >= size.width() || p.y() >= size.height())
    return kOutsidePicture;
  const QColor c = picture_.valid(p) ? picture_.pixelColor(p)
                                     : palette().color(QPalette::Window);
  return static_cast<Colour>(c.red()) | (static_cast<Colour>(c.green()) << 8) |
         (static_cast<Colour>(c.blue()) << 16);
}

bool QtMainWindow::LoadIconFile(const std::string& path, std::string* error) {
  // Read through the files layer, which reaches the icon file only through
  // the checked folder's descriptor, never by its path.
  std::vector<std::uint8_t> bytes;
  if (!platform_.Files().ReadAll(path, bytes, error)) return false;
  QImage image;
  if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "ICO") ||
      image.isNull()) {
    if (error) *error = "not a readable icon";
    return false;
  }
  ReplaceIcon(painter_ ? CounterIcon(image, painter_) : FixedIcon(image));
  return true;
}

void QtMainWindow::ReplaceIcon(const QIcon& icon) {
  // The icon property lives in the handle table, where the tray record's
  // handle finds it. It is never handed to the native window: that window
  // is never shown, and setting a native window's icon leaves scaled copies
  // in Qt's pixmap cache each time, which grew without end once a minute.
  const Handle old = iconHandle_;
  iconHandle_ = RegisterIcon(icon);
  if (old) ReleaseIcon(old);
}

void QtMainWindow::SetTimerEnabled(bool enabled) {
  if (enabled) timer_.start();
  else timer_.stop();
}

int QtMainWindow::PopupMenu(const std::vector<std::string>& items) {
  QMenu menu;
  for (const std::string& item : items)
    menu.addAction(QString::fromStdString(item));
  // On Wayland a menu opened for a tray host's request (swaybar's
  // ContextMenu) has no surface of ours to hang on, so it becomes a window
  // of its own, which a tiling compositor such as sway would stretch over
  // the whole output. A window whose size cannot change is one sway floats
  // instead: small, where the compositor puts it (clients cannot choose).
  // Frameless, it asks for no decoration, so sway draws no title bar over
  // a menu.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    menu.setWindowFlag(Qt::FramelessWindowHint);
    menu.setFixedSize(menu.sizeHint());
  }
  QAction* chosen = menu.exec(QCursor::pos());
  const QList<QAction*> actions = menu.actions();
  return chosen ? static_cast<int>(actions.indexOf(chosen)) : -1;
}

void QtMainWindow::closeEvent(QCloseEvent* e) {
  // Closing is never refused; the unload ends the process.
  e->accept();
  if (events_) events_->Unload();
}

}  // namespace tarmolin::qt
