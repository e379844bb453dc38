/*
 * Helpers for the backend's D-Bus traffic: they build the watcher's property queries and the bus
 * daemon's name-owner query, send calls asynchronously with the answer delivered on the event
 * loop, unwrap the first reply argument, sort errors into gone and refused, trim memory after
 * large incoming lists, and log calls.
 */
#include "platform/qt/qt_dbus.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QTimer>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarmolin::qt {

// Debug lines on request: QT_LOGGING_RULES="tarmolin.tray.debug=true".
Q_LOGGING_CATEGORY(lcTray, "tarmolin.tray", QtWarningMsg)

void CallAsync(const QDBusConnection& bus, QDBusMessage call, QObject* context,
               std::function<void(const QDBusMessage&)> done) {
  call.setAutoStartService(false);  // ask what runs, start nothing
  // The watcher is parented to `context`, so destroying the context also destroys the watcher and
  // the pending callback.
  auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, context,
                   [pending, done = std::move(done)] {
                     done(pending->reply());
                     // The watcher is deleted later, not at once, because its own finished signal
                     // is still being handled.
                     pending->deleteLater();
                   });
}

QDBusMessage WatcherProperty(const QString& watcher, const char* name) {
  QDBusMessage get = QDBusMessage::createMethodCall(watcher, L1(kWatcherPath),
                                                    L1(kPropsIface), QStringLiteral("Get"));
  get << L1(kWatcherService) << L1(name);
  return get;
}

QDBusMessage NameOwner(const char* name) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
  call << L1(name);
  return call;
}

QVariant FirstValue(const QDBusMessage& reply) {
  // An error reply or one without arguments gives an invalid QVariant.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  const QVariant v = reply.arguments().first();
  // Properties.Get answers with a value wrapped in a variant, which is unwrapped here; a plain
  // argument passes through unchanged.
  return v.canConvert<QDBusVariant>() ? v.value<QDBusVariant>().variant() : v;
}

bool WatcherGone(const QDBusMessage& error) {
  // Only the kinds below count as gone; any other error, such as AccessDenied, counts as a refusal
  // and returns false.
  switch (QDBusError(error).type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::NoReply:
    case QDBusError::Disconnected:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
      return true;
    default:
      return false;
  }
}

void SawList(qsizetype entries) {
  // A list of exactly 1000 entries passes; 1001 starts the timer.
  if (entries <= kLargeList) return;
  // The single-shot timer is made once, on the first large list, and belongs to the application;
  // each later large list restarts it, so the trim runs one second after the last one.
  static QTimer* trim = [] {
    auto* t = new QTimer(qApp);
    t->setSingleShot(true);
    t->setInterval(1000);
    QObject::connect(t, &QTimer::timeout, [] {
#if defined(__GLIBC__)
      malloc_trim(0);
#endif
    });
    return t;
  }();
  trim->start();
}

void LogIncoming(const QDBusMessage& call) {
  qCDebug(lcTray).noquote() << "call" << call.interface() + QLatin1Char('.') + call.member()
                            << "from" << call.service();
}

}  // namespace tarmolin::qt
