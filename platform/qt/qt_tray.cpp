#include "platform/qt/qt_tray.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>
#include <cstring>
#include <utility>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformtheme.h>

#include "platform/qt/qt_handles.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_no_tray_notice.h"

namespace tarmolin::qt {

namespace {

// Qt's platform theme picks how a QSystemTrayIcon is made, and with a
// StatusNotifierWatcher on the bus it asks the watcher synchronously
// (introspection, then a property, up to 25 s each for one that does not
// answer) whether to make a D-Bus one. Ours serves only XEmbed, the item
// being our own: it is made while a plain theme, which offers no D-Bus
// implementation, stands in, so Qt takes its X11 one without asking.
QSystemTrayIcon* NewXEmbedIcon() {
  QPlatformTheme plain;
  QPlatformTheme* theme = std::exchange(QGuiApplicationPrivate::platform_theme, &plain);
  auto* icon = new QSystemTrayIcon();
  QGuiApplicationPrivate::platform_theme = theme;
  return icon;
}

}  // namespace

QtNotifyArea::QtNotifyArea(QDBusConnection bus) {
  qApp->installEventFilter(this);
  tracker_ = std::make_unique<TrayHostTracker>(std::move(bus), XEmbedTrayPresent);
  QObject::connect(tracker_.get(), &TrayHostTracker::Changed, this,
                   [this] { TrayHostChanged(); });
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
  // The tooltip first: the new icon's announcement then also covers the
  // accessible description, which has none of its own.
  if (data.uFlags & kNifTip) {
    const void* nul = std::memchr(data.szTip, '\0', sizeof data.szTip);
    const auto n = nul ? static_cast<const char*>(nul) - data.szTip
                       : static_cast<std::ptrdiff_t>(sizeof data.szTip);
    const QString tip = QString::fromUtf8(data.szTip, n);
    if (icon_) icon_->setToolTip(tip);
    if (item_) item_->SetToolTip(tip, (data.uFlags & kNifIcon) != 0);
  }
  if (data.uFlags & kNifIcon) {
    const QIcon icon = FindIcon(data.hIcon);
    if (icon_) icon_->setIcon(icon);
    if (item_) item_->SetIcon(icon);
  }
}

bool QtNotifyArea::Notify(std::uint32_t op, const TrayData& data) {
  const bool same = Exists() && data.hWnd == hWnd_ && data.uID == uID_;
  switch (op) {
    case kNimAdd:
      if (Exists()) return false;
      hWnd_ = data.hWnd;
      uID_ = data.uID;
      switch (Wanted()) {
        case Form::Item: AddItem(data); break;
        case Form::XEmbedIcon:
        case Form::Nothing:
          if (!AddIcon(data)) return false;
          break;
        case Form::Pending:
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
      tracker_->Bus(), menu_, [this](StatusNotifierItem::Request r) { OnRequest(r); },
      [this](int i) { if (menuChosen_) menuChosen_(i); });
  Apply(data);
  item_->WatcherAppeared(tracker_->WatcherName(), tracker_->Appearance());
}

bool QtNotifyArea::AddIcon(const TrayData& data) {
  // On Wayland the only trays are StatusNotifierItem hosts: with none yet,
  // the icon waits for one (TrayHostReport) rather than being Qt's own,
  // whose X11 tray code has nothing to watch there.
  if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
    waitingForHost_ = true;
    return false;
  }
  icon_ = NewXEmbedIcon();
  QObject::connect(icon_, &QSystemTrayIcon::activated, this,
                   [this](QSystemTrayIcon::ActivationReason r) { OnActivated(r); });
  Apply(data);
  icon_->show();
  return true;
}

void QtNotifyArea::AwaitHostAnswer(int ms) {
  if (tracker_->Current() != TrayHostTracker::Host::Unknown) return;
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  answered_ = [&loop] { loop.quit(); };
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  answered_ = nullptr;
}

QtNotifyArea::Form QtNotifyArea::Wanted() const {
  switch (tracker_->Current()) {
    case TrayHostTracker::Host::Unknown: return Form::Pending;
    case TrayHostTracker::Host::StatusNotifier: return Form::Item;
    default:
      // No item host: Qt's icon, which docks in an XEmbed tray now or
      // whenever one comes. On Wayland the only trays are item hosts.
      return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
                 ? Form::Nothing : Form::XEmbedIcon;
  }
}

void QtNotifyArea::TrayHostChanged() {
  if (answered_) answered_();
  const Form want = Wanted();
  if (waiting_) {
    if (want == Form::Pending) return;
    waiting_ = false;
    if (want == Form::Item) AddItem(waitingData_);
    else AddIcon(waitingData_);
    return;
  }
  // An item on the bus only has to tell a watcher's new appearance about
  // itself.
  if (item_ && want == Form::Item) {
    item_->WatcherAppeared(tracker_->WatcherName(), tracker_->Appearance());
    return;
  }
  // Nothing is added for a program that has no icon (not yet started, or
  // closing).
  const Form shown = item_ ? Form::Item : icon_ ? Form::XEmbedIcon
                   : waitingForHost_ ? Form::Nothing : Form::Pending;
  if (shown == Form::Pending || shown == want) return;
  // The icon changes form: it leaves the old one and the program adds it
  // again, as after "TaskbarCreated".
  qCDebug(lcTray) << "the icon changes form" << static_cast<int>(shown) << "->"
                  << static_cast<int>(want);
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
