#include "platform/qt/qt_tray_host.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <utility>

#include "platform/qt/qt_dbus.h"

namespace tarmolin::qt {

// --- TrayHostWatcher ----------------------------------------------------------------

TrayHostWatcher::TrayHostWatcher(QDBusConnection bus, Report onReport)
    : bus_(std::move(bus)), onReport_(std::move(onReport)) {
  if (!bus_.isConnected()) {
    state_ = State::Absent;
    return;
  }
  coalesce_.setSingleShot(true);
  coalesce_.setInterval(50);
  connect(&coalesce_, &QTimer::timeout, this, [this] { Ask(); });
  auto* names = new QDBusServiceWatcher(L1(kWatcherService), bus_,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
  connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) {
            if (!owner.isEmpty()) {
              Changed();
              return;
            }
            state_ = State::Absent;
            watcher_.clear();
            if (onReport_) onReport_(state_, watcher_);
          });
  bus_.connect(QString(), L1(kWatcherPath), L1(kWatcherService),
               QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(Changed()));
  Ask();
}

void TrayHostWatcher::Changed() { coalesce_.start(); }

void TrayHostWatcher::Ask() {
  if (asking_) {
    askAgain_ = true;
    return;
  }
  asking_ = true;
  CallAsync(bus_, NameOwner(kWatcherService), this, [this](const QDBusMessage& owner) {
    const QString watcher = FirstValue(owner).toString();
    if (watcher.isEmpty()) {
      Answer(State::Absent, {});
      return;
    }
    CallAsync(bus_, WatcherProperty(watcher, "IsStatusNotifierHostRegistered"), this,
              [this, watcher](const QDBusMessage& reply) {
                Answer(FirstValue(reply).toBool() ? State::Present : State::Absent, watcher);
              });
  });
}

void TrayHostWatcher::Answer(State state, const QString& watcher) {
  asking_ = false;
  state_ = state;
  watcher_ = watcher;
  qCDebug(lcTray) << "tray host" << (state == State::Present ? "present" : "absent") << watcher;
  if (onReport_) onReport_(state, watcher);
  if (askAgain_) {
    askAgain_ = false;
    Ask();
  }
}

}  // namespace tarmolin::qt
