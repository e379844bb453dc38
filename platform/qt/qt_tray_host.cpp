#include "platform/qt/qt_tray_host.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <utility>

#include "platform/qt/qt_dbus.h"

namespace tarmolin::qt {

TrayHostTracker::TrayHostTracker(QDBusConnection bus, std::function<bool()> xembedProbe,
                                 int patienceMs)
    : bus_(std::move(bus)), xembedProbe_(std::move(xembedProbe)) {
  xembed_ = xembedProbe_ && xembedProbe_();
  busUp_ = bus_.isConnected();
  if (!busUp_) {
    answered_ = true;
    reported_ = Current();
    return;
  }
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(50);
  connect(&coalesce_, &QTimer::timeout, this, [this] { Ask(); });
  patience_.setSingleShot(true);
  connect(&patience_, &QTimer::timeout, this, [this] {
    if (answered_) return;
    qCDebug(lcTray) << "the watcher does not answer; the icon goes to an XEmbed tray meanwhile";
    answered_ = true;
    Settle();
  });
  patience_.start(patienceMs);

  auto* names = new QDBusServiceWatcher(L1(kWatcherService), bus_,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) { OwnerIs(owner); });
  bus_.connect(QString(), L1(kWatcherPath), L1(kWatcherService),
               QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(HostRegistered()));
  // libdbus says so on the connection itself when the bus goes away: no
  // polling, nothing wakes the program until it happens.
  bus_.connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
               QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"),
               this, SLOT(BusClosed()));
  CallAsync(bus_, NameOwner(kWatcherService), this, [this](const QDBusMessage& reply) {
    // A change of owner reported meanwhile is newer than this answer.
    if (appearance_ == 0 && !FirstValue(reply).toString().isEmpty()) {
      OwnerIs(FirstValue(reply).toString());
      // The start's one answer is no burst of news: ask the watcher at
      // once, so the icon goes up without waiting on a timer.
      coalesce_.stop();
      Ask();
    } else if (appearance_ == 0 && !answered_) {
      answered_ = true;
      Settle();
    }
  });
}

TrayHostTracker::Host TrayHostTracker::Current() const {
  if (!busUp_) return Host::BusGone;
  if (!owner_.isEmpty() && hostRegistered_) return Host::StatusNotifier;
  if (!answered_) return Host::Unknown;
  return xembed_ ? Host::XEmbed : Host::None;
}

void TrayHostTracker::XEmbedMayHaveChanged() {
  xembed_ = xembedProbe_ && xembedProbe_();
  Settle();
}

void TrayHostTracker::OwnerIs(const QString& owner) {
  owner_ = owner;
  hostRegistered_ = false;
  if (owner.isEmpty()) {
    // Gone: known at once, nothing to ask.
    coalesce_.stop();
    answered_ = true;
    Settle();
    return;
  }
  ++appearance_;
  qCDebug(lcTray) << "watcher" << owner << "appeared, appearance" << appearance_;
  Settle();  // the host is unknown until the new watcher answers
  coalesce_.start();
}

void TrayHostTracker::HostRegistered() {
  if (!owner_.isEmpty()) coalesce_.start();
}

void TrayHostTracker::Ask() {
  if (owner_.isEmpty()) return;
  if (asking_) {
    askAgain_ = true;
    return;
  }
  asking_ = appearance_;
  const QString owner = owner_;
  CallAsync(bus_, WatcherProperty(owner, "IsStatusNotifierHostRegistered"), this,
            [this, owner](const QDBusMessage& reply) {
              const bool current = asking_ == appearance_ && owner == owner_;
              asking_ = 0;
              if (current) {
                answered_ = true;
                hostRegistered_ = FirstValue(reply).toBool();
                if (reply.type() == QDBusMessage::ErrorMessage && WatcherGone(reply) &&
                    bus_.isConnected()) {
                  // Holding its name without answering: asked again, each
                  // question itself taking the bus's whole timeout.
                  qCDebug(lcTray) << "watcher" << owner << "did not answer:" << reply.errorName();
                  askAgain_ = true;
                }
                Settle();
              }
              if (std::exchange(askAgain_, false) || !current) Ask();
            });
}

void TrayHostTracker::BusClosed() {
  if (!busUp_) return;
  busUp_ = false;
  owner_.clear();
  hostRegistered_ = false;
  coalesce_.stop();
  patience_.stop();
  qCWarning(lcTray) << "tarmolin: the session bus closed; the icon goes to an XEmbed tray if "
                       "there is one, and the counter goes on";
  xembed_ = xembedProbe_ && xembedProbe_();
  Settle();
}

void TrayHostTracker::Settle() {
  if (busUp_ && answered_) patience_.stop();
  const Host now = Current();
  if (now == reported_ && (now != Host::StatusNotifier || appearance_ == reportedAppearance_))
    return;
  reported_ = now;
  reportedAppearance_ = appearance_;
  qCDebug(lcTray) << "tray host now" << static_cast<int>(now) << owner_;
  emit Changed();
}

}  // namespace tarmolin::qt
