#include "platform/qt/qt_status_notifier.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QTimer>
#include <QDBusVariant>
#include <QImage>
#include <QPixmap>
#include <QtEndian>
#include <utility>

#include "platform/qt/qt_counter_icon.h"
#include "platform/qt/qt_dbus.h"
#include "platform/qt/qt_sni_adaptors.h"

namespace tarmolin::qt {

namespace {

// How long the watcher may take to list the item after answering its
// registration, and how often the item tries again when it does not.
constexpr int kVerifyMs = 3000;
constexpr int kFirstRetryMs = 500;
constexpr int kMaxRetries = 6;  // 0.5 + 1 + 2 + 4 + 8 + 16 s

// --- Icon pixels as hosts take them ---------------------------------------------

// Redraws `out` as `icon`'s pictures. The buffers of the last change are
// drawn over where the sizes match: by then the bus has sent them and let
// them go, so nothing is allocated anew from one change to the next.
void ToPixmaps(const QIcon& icon, sni::Pixmaps& out) {
  const QList<int> sizes = TraySizes(icon);
  out.resize(sizes.size());
  for (qsizetype i = 0; i < sizes.size(); ++i) {
    const int side = sizes[i];
    sni::Pixmap& p = out[i];
    p.width = p.height = side;
    p.argb.resize(static_cast<qsizetype>(side) * side * 4);
    auto* px = reinterpret_cast<quint32*>(p.argb.data());
    PaintTrayIcon(icon, side, reinterpret_cast<uchar*>(px));
    for (qsizetype k = 0, n = static_cast<qsizetype>(side) * side; k < n; ++k)
      px[k] = qToBigEndian(px[k]);
  }
}

}  // namespace

// --- StatusNotifierItem -----------------------------------------------------------

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, std::vector<std::string> menu,
                                       std::function<void(Request)> onRequest,
                                       std::function<void(int)> onMenuItem)
    : bus_(std::move(bus)), onRequest_(std::move(onRequest)) {
  sni::RegisterTypes();
  item_ = new ItemAdaptor(this);
  menu_ = new MenuAdaptor(&menuObject_, std::move(menu), std::move(onMenuItem));
  if (!bus_.isConnected()) {
    qCWarning(lcTray) << "tarmolin: no session bus for the tray item";
    return;
  }
  bus_.registerObject(L1(kItemPath), this, QDBusConnection::ExportAdaptors);
  bus_.registerObject(L1(kMenuPath), &menuObject_, QDBusConnection::ExportAdaptors);

  auto* shell = new QDBusServiceWatcher(L1(kGnomeShell), bus_,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(shell, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) { GnomeShellOwner(owner); });
  CallAsync(bus_, NameOwner(kGnomeShell), this,
            [this](const QDBusMessage& reply) { GnomeShellOwner(FirstValue(reply).toString()); });

  bus_.connect(L1(kWatcherService), L1(kWatcherPath), L1(kWatcherService),
               QStringLiteral("StatusNotifierItemUnregistered"), this,
               SLOT(ItemUnregistered(QString)));
  verify_.setSingleShot(true);
  connect(&verify_, &QTimer::timeout, this, [this] { Verify(); });
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] {
    if (!registering_) Register();
  });
}

StatusNotifierItem::~StatusNotifierItem() {
  if (!bus_.isConnected()) return;
  bus_.unregisterObject(L1(kMenuPath));
  bus_.unregisterObject(L1(kItemPath));
}

void StatusNotifierItem::SetIcon(const QIcon& icon) {
  // Drawn when a host asks (Pixmaps), once per change however many ask:
  // with no host listening a tick draws nothing for it.
  icon_ = icon;
  pixmapsStale_ = true;
  emit item_->NewIcon();
}

const sni::Pixmaps& StatusNotifierItem::Pixmaps() {
  if (pixmapsStale_) {
    ToPixmaps(icon_, pixmaps_);
    pixmapsStale_ = false;
  }
  return pixmaps_;
}

void StatusNotifierItem::SetToolTip(const QString& text, bool iconFollows) {
  const qsizetype nl = text.indexOf(QLatin1Char('\n'));
  const QString title = nl < 0 ? text : text.left(nl);
  const QString description = nl < 0 ? QString() : text.mid(nl + 1);
  // Read out as one phrase: "... \"chodzi\": 5 minut".
  QString accessible = title;
  if (!description.isEmpty())
    accessible += QStringLiteral(": ") + QString(description).replace(u'\n', u' ');
  const bool newTitle = title != title_;
  const bool newTip = newTitle || description != description_;
  const bool newAccessible = accessible != accessible_;
  title_ = title;
  description_ = description;
  accessible_ = accessible;
  if (newTitle) emit item_->NewTitle();
  if (newTip) emit item_->NewToolTip();
  if (newAccessible && !iconFollows) emit item_->NewIcon();
}

void StatusNotifierItem::Requested(Request request, const QString& caller) {
  // GNOME Shell's AppIndicator extension draws the menu itself on a single
  // click and calls Activate once per double-click; other hosts call it
  // once per click.
  if (request == Request::Activate && !caller.isEmpty() && caller == gnomeShell_)
    request = Request::DoubleActivate;
  if (onRequest_) onRequest_(request);
}

void StatusNotifierItem::WatcherAppeared(const QString& watcher, int appearance) {
  if (watcher.isEmpty() || !bus_.isConnected()) return;
  if (appearance != appearance_) {
    // An appearance not yet told: once, however many ways it was reported.
    // What was pending for an earlier one no longer applies.
    registeredWith_ = watcher;
    appearance_ = appearance;
    retries_ = 0;
    verify_.stop();
    retry_.stop();
    Register();
  } else if (!registering_) {
    verify_.start(0);
  }
}

void StatusNotifierItem::Register() {
  // Under the connection's unique name, as Qt's own item does: hosts take
  // the item's path to be /StatusNotifierItem.
  QDBusMessage call = QDBusMessage::createMethodCall(
      L1(kWatcherService), L1(kWatcherPath), L1(kWatcherService),
      QStringLiteral("RegisterStatusNotifierItem"));
  call << ServiceName();
  registering_ = true;
  qCDebug(lcTray) << "registering" << ServiceName() << "with" << registeredWith_
                  << "appearance" << appearance_;
  const int appearance = appearance_;
  CallAsync(bus_, call, this, [this, appearance](const QDBusMessage& reply) {
    // An answer from an earlier appearance: the new one has its own.
    if (appearance != appearance_) return;
    registering_ = false;
    if (reply.type() == QDBusMessage::ErrorMessage) {
      qCDebug(lcTray) << "registration failed:" << reply.errorName() << reply.errorMessage();
      // A watcher that left or hangs is not asked again: its return is
      // reported as a new appearance. One that answered with a refusal is.
      if (!WatcherGone(reply)) RegisterAgain("the tray refused the icon");
      return;
    }
    verify_.start(kVerifyMs);
  });
}

void StatusNotifierItem::Verify() {
  CallAsync(bus_, WatcherProperty(L1(kWatcherService), "RegisteredStatusNotifierItems"), this,
            [this](const QDBusMessage& reply) {
              // No answer: the watcher is gone or hung; its return is
              // reported as a new appearance.
              if (reply.type() != QDBusMessage::ReplyMessage) return;
              for (const QString& entry : FirstValue(reply).toStringList()) {
                if (IsMe(entry)) {
                  retries_ = 0;
                  return;
                }
              }
              RegisterAgain("the tray did not list the icon");
            });
}

void StatusNotifierItem::RegisterAgain(const char* why) {
  if (retries_ >= kMaxRetries) {
    qCDebug(lcTray) << "giving up:" << why;
    return;
  }
  if (!warned_) {
    warned_ = true;
    qCWarning(lcTray).noquote() << QStringLiteral("%1; registering it again").arg(L1(why));
  }
  retry_.start(kFirstRetryMs << retries_);
  ++retries_;
}

void StatusNotifierItem::ItemUnregistered(const QString& service) {
  // The watcher dropped the item while staying on the bus (GNOME Shell's
  // extension does so when it resets an item): see whether it comes back.
  if (IsMe(service) && !registering_) verify_.start(1000);
}

bool StatusNotifierItem::IsMe(const QString& entry) const {
  // Watchers list an item as its bus name, perhaps followed by its path:
  // ":1.5", ":1.5/StatusNotifierItem" or (GNOME Shell) ":1.5@/StatusNotifierItem".
  const QString me = ServiceName();
  return entry.startsWith(me) &&
         (entry.size() == me.size() || entry[me.size()] == QLatin1Char('/') ||
          entry[me.size()] == QLatin1Char('@'));
}

}  // namespace tarmolin::qt
