#include "platform/qt/qt_platform.h"

#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFontDatabase>
#include <QIconEngine>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <utility>

#include "data/embedded.h"
#include "platform/counter_face.h"
#include "platform/qt/qt_counter_icon.h"
#include "platform/qt/qt_handles.h"
#include "platform/qt/qt_screen.h"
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

// --- QtPlatform -----------------------------------------------------------

double QtPlatform::TwipsPerPixelX() const { return PixelsToTwips(1, ScreenDpi().x); }
double QtPlatform::TwipsPerPixelY() const { return PixelsToTwips(1, ScreenDpi().y); }

std::string QtPlatform::AppPath() const {
  // Qt resolves the executable's real path, so a link on the PATH still
  // finds h.dat beside the real file.
  return QCoreApplication::applicationDirPath().toStdString();
}

std::string QtPlatform::TempDirectory() {
  TempFolderChoice choice = ChoosePrivateTempDirectory();
  folderFault_ = choice.fault;
  // A folder passed over is said once, with the reason, so a squatted or
  // misconfigured folder does not go unnoticed.
  for (const std::string& why : choice.refused)
    if (refusalsSaid_.insert(why).second)
      Diagnostic("tarmolin: temporary folder refused: " + why);
  if (choice.madeForThisRun) {
    RemoveRunFolder();
    runFolder_ = choice.dir;
    RemoveFolderAtExit(runFolder_);
  }
  return choice.dir;
}

bool QtPlatform::PrepareTempDirectory(const std::string& dir,
                                      std::string* error) {
  if (files_.UseFolder(dir, error)) return true;
  folderFault_ = files_.FolderFault();
  return false;
}

void QtPlatform::RemoveRunFolder() {
  // Empty by now: the unload has deleted the icon file. rmdir never removes
  // a folder that still holds anything.
  if (!runFolder_.empty()) {
    rmdir(runFolder_.c_str());
    RemoveFolderAtExit("");
  }
  runFolder_.clear();
}

std::string QtPlatform::ToShellText(std::string_view utf8) const {
  return std::string(utf8);
}

void QtPlatform::DoEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

unsigned long QtPlatform::ProcessId() const {
  return static_cast<unsigned long>(getpid());
}

void QtPlatform::EndProcess() {
  // Let the tray removal reach the display server, then go at once.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  RemoveRunFolder();
  std::fflush(nullptr);
#ifdef __SANITIZE_ADDRESS__
  // _exit skips LeakSanitizer's check at exit: the sanitizer build runs it
  // here, so the real program's leaks over a run are reported too.
  __lsan_do_leak_check();
#endif
  _exit(0);
}

void QtPlatform::Diagnostic(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

void QtPlatform::OpenUrl(Handle /*owner*/, const std::string& url) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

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

  surface_ = QImage(size(), QImage::Format_RGB32);
  // Points become pixels as at 96 DPI: the icon is 32 x 32 pixels on any
  // screen, and the count must fit it.
  surface_.setDotsPerMeterX(3780);
  surface_.setDotsPerMeterY(3780);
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

// The counter's face, registered for this process once; empty, and said
// once, if it cannot be.
static QString CounterFamily(Platform& platform) {
  static const QString family = [&platform] {
    const int id = QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
        reinterpret_cast<const char*>(kCounterFont), static_cast<qsizetype>(kCounterFont_size)));
    const QString wanted = QString::fromLatin1(counter_face::kFamily);
    if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(wanted)) return wanted;
    platform.Diagnostic(std::string(counter_face::kFallbackNote) + "Liberation Sans");
    return QString();
  }();
  return family;
}

void QtMainWindow::Print(std::string_view utf8) {
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QFont font;
  const QString family = CounterFamily(platform_);
  if (!family.isEmpty()) {
    // Its glyphs are drawn on the pixel grid of the whole-pixel em.
    font.setFamily(family);
    font.setPixelSize(counter_face::PixelEm(draw_.fontPoints));
    const auto length = static_cast<std::size_t>(text.size());
    for (QChar& c : text) c = QChar(counter_face::Glyph(c.unicode(), draw_.fontPoints, length));
  } else {
    // An Arial-metric face: two bold digits at 20 pt fit in 32 pixels.
    font.setFamilies(ArialMetricFamilies());
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(draw_.fontPoints);
    font.setStretch(counter_face::FallbackWidthPercent(draw_.fontPoints));
  }
  font.setBold(draw_.fontBold);
  // Every pixel ink or paper, as the 16-colour icon wants, and the same
  // pixels as the Windows backend's.
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
  font.setHintingPreference(QFont::PreferNoHinting);
  QPainter p(&surface_);
  p.setRenderHint(QPainter::TextAntialiasing, false);
  p.setFont(font);
  p.setPen(Qt::black);
  const QPoint at = ToPixels(draw_.x, draw_.y);
  p.drawText(QPointF(at.x(), at.y() + p.fontMetrics().ascent()), text);
}

void QtMainWindow::CopyImageToPichook() {
  picture_ = surface_.copy(QRect(QPoint(0, 0), pichookSize_));
}

Colour QtMainWindow::PichookPoint(double x, double y) const {
  const QPoint p = ToPixels(x, y);
  if (p.x() < 0 || p.y() < 0 || p.x() >= pichookSize_.width() ||
      p.y() >= pichookSize_.height())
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
  if (events_) events_->Unload(UnloadMode::ControlMenu);
}

// --- QtNotifyArea ---------------------------------------------------------

QtNotifyArea::QtNotifyArea() {
  qApp->installEventFilter(this);
  hosts_ = std::make_unique<TrayHostWatcher>(
      QDBusConnection::sessionBus(),
      [this](TrayHostWatcher::State s, const QString& watcher) { TrayHostReport(s, watcher); });
}

QtNotifyArea::~QtNotifyArea() {
  qApp->removeEventFilter(this);
  Remove();
}

void QtNotifyArea::Remove() {
  waiting_ = false;
  item_.reset();
  delete icon_;
  icon_ = nullptr;
}

void QtNotifyArea::SetHostMenu(const std::vector<std::string>& items,
                               std::function<void(int)> chosen) {
  menu_ = items;
  menuChosen_ = std::move(chosen);
}

void QtNotifyArea::Apply(const TrayData& data) {
  if (data.uFlags & kNifMessage) callback_ = data.uCallbackMessage;
  if (data.uFlags & kNifIcon) {
    const QIcon icon = FindIcon(data.hIcon);
    if (icon_) icon_->setIcon(icon);
    if (item_) item_->SetIcon(icon);
  }
  if (data.uFlags & kNifTip) {
    const void* nul = std::memchr(data.szTip, '\0', sizeof data.szTip);
    const auto n = nul ? static_cast<const char*>(nul) - data.szTip
                       : static_cast<std::ptrdiff_t>(sizeof data.szTip);
    const QString tip = QString::fromUtf8(data.szTip, n);
    if (icon_) icon_->setToolTip(tip);
    if (item_) item_->SetToolTip(tip);
  }
}

bool QtNotifyArea::Notify(std::uint32_t op, const TrayData& data) {
  const bool same = Exists() && data.hWnd == hWnd_ && data.uID == uID_;
  switch (op) {
    case kNimAdd:
      if (Exists()) return false;
      hWnd_ = data.hWnd;
      uID_ = data.uID;
      switch (hosts_->Current()) {
        case TrayHostWatcher::State::Present: AddItem(data); break;
        case TrayHostWatcher::State::Absent:
          if (!AddIcon(data)) return false;
          break;
        case TrayHostWatcher::State::Unknown:
          // The session bus has not said yet whether a host is there: the
          // icon is added in the right form when it does.
          waiting_ = true;
          waitingData_ = data;
          break;
      }
      return true;
    case kNimModify:
      if (!same) return false;
      if (waiting_) Merge(waitingData_, data);
      else Apply(data);
      return true;
    case kNimDelete:
      waitingForHost_ = false;
      if (!same) return false;
      if (icon_) icon_->hide();
      Remove();
      return true;
    default:
      return false;
  }
}

void QtNotifyArea::Merge(TrayData& into, const TrayData& data) {
  if (data.uFlags & kNifMessage) into.uCallbackMessage = data.uCallbackMessage;
  if (data.uFlags & kNifIcon) into.hIcon = data.hIcon;
  if (data.uFlags & kNifTip) std::memcpy(into.szTip, data.szTip, sizeof into.szTip);
  into.uFlags |= data.uFlags;
}

void QtNotifyArea::AddItem(const TrayData& data) {
  item_ = std::make_unique<StatusNotifierItem>(
      menu_, [this](StatusNotifierItem::Request r) { OnRequest(r); },
      [this](int i) { if (menuChosen_) menuChosen_(i); });
  Apply(data);
  item_->HostAppeared(hosts_->Watcher());
}

bool QtNotifyArea::AddIcon(const TrayData& data) {
  // On Wayland the only trays are StatusNotifierItem hosts: with none yet,
  // the icon waits for one (TrayHostReport) rather than being Qt's own,
  // whose X11 tray code has nothing to watch there.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    waitingForHost_ = true;
    return false;
  }
  icon_ = new QSystemTrayIcon();
  QObject::connect(icon_, &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason r) { OnActivated(r); });
  Apply(data);
  icon_->show();
  return true;
}

void QtNotifyArea::AwaitHostAnswer(int ms) {
  if (hosts_->Current() != TrayHostWatcher::State::Unknown) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  answered_ = [&loop] { loop.quit(); };
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  answered_ = nullptr;
}

void QtNotifyArea::TrayHostReport(TrayHostWatcher::State state, const QString& watcher) {
  if (answered_) answered_();
  const bool present = state == TrayHostWatcher::State::Present;
  if (waiting_) {
    waiting_ = false;
    if (present) AddItem(waitingData_);
    else AddIcon(waitingData_);
    return;
  }
  if (!present) return;
  // An item already on the bus only has to tell a new watcher about
  // itself. An icon waiting for an XEmbed tray (or for nothing, on Wayland)
  // makes way for an item, which the program then adds again. Nothing is
  // added for a program that has none (not yet started, or closing).
  if (item_) {
    item_->HostAppeared(watcher);
    return;
  }
  if (!icon_ && !waitingForHost_) return;
  if (icon_) icon_->hide();
  Remove();
  waitingForHost_ = false;
  if (onTrayCreated_) onTrayCreated_();
}

void QtNotifyArea::OnRequest(StatusNotifierItem::Request request) {
  switch (request) {
    case StatusNotifierItem::Request::Activate:
      OnActivated(QSystemTrayIcon::Trigger);
      break;
    case StatusNotifierItem::Request::DoubleActivate:
      OnActivated(QSystemTrayIcon::DoubleClick);
      break;
    case StatusNotifierItem::Request::ContextMenu:
      OnActivated(QSystemTrayIcon::Context);
      break;
    case StatusNotifierItem::Request::SecondaryActivate:
      OnActivated(QSystemTrayIcon::MiddleClick);
      break;
  }
}

void QtNotifyArea::Post(int mouseMessage) {
  QObject* target = FindWindow(hWnd_);
  if (!target || callback_ == 0) return;
  QCoreApplication::postEvent(
      target, new TrayMessageEvent(callback_, uID_, mouseMessage));
}

bool QtNotifyArea::IsOurTrayWidget(QObject* o) const {
  return icon_ && o->isWidgetType() && o->inherits("QSystemTrayIconSys");
}

bool QtNotifyArea::eventFilter(QObject* watched, QEvent* e) {
  const QEvent::Type t = e->type();
  if (t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease &&
      t != QEvent::MouseButtonDblClick)
    return false;
  if (!IsOurTrayWidget(watched)) return false;
  // The XEmbed icon: report presses, releases and double-clicks one by one,
  // as the Windows shell does, so the menu opens on the release.
  const auto* me = static_cast<QMouseEvent*>(e);
  int down = 0, up = 0, dbl = 0;
  switch (me->button()) {
    case Qt::LeftButton: down = kWmLButtonDown; up = kWmLButtonUp; dbl = kWmLButtonDblClk; break;
    case Qt::RightButton: down = kWmRButtonDown; up = kWmRButtonUp; dbl = kWmRButtonDblClk; break;
    case Qt::MiddleButton: down = kWmMButtonDown; up = kWmMButtonUp; dbl = kWmMButtonDblClk; break;
    default: return true;
  }
  Post(t == QEvent::MouseButtonPress ? down
       : t == QEvent::MouseButtonRelease ? up : dbl);
  return true;  // Qt's own handling would open nothing we want
}

void QtNotifyArea::OnActivated(QSystemTrayIcon::ActivationReason reason) {
  // StatusNotifierItem hosts report whole clicks, and no double-click: two
  // activations within the desktop's double-click time make one.
  // The time between them is read on the monotonic clock: the wall clock
  // may be set back or forward between two clicks.
  switch (reason) {
    case QSystemTrayIcon::Trigger: {
      const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
      const bool second = sinceTrigger_.isValid() && sinceTrigger_.elapsed() < interval;
      Post(second ? kWmLButtonDblClk : kWmLButtonDown);
      Post(kWmLButtonUp);
      if (second) sinceTrigger_.invalidate();
      else sinceTrigger_.start();
      break;
    }
    case QSystemTrayIcon::DoubleClick:
      Post(kWmLButtonDblClk);
      Post(kWmLButtonUp);
      sinceTrigger_.invalidate();
      break;
    case QSystemTrayIcon::Context:
      Post(kWmRButtonDown);
      Post(kWmRButtonUp);
      break;
    case QSystemTrayIcon::MiddleClick:
      Post(kWmMButtonDown);
      Post(kWmMButtonUp);
      break;
    default:
      break;
  }
}

}  // namespace tarmolin::qt
