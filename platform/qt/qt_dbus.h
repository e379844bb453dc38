// The D-Bus names the Qt backend speaks to and the few ways it asks: every
// call asynchronous, nothing started on demand.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

namespace tarmolin::qt {

Q_DECLARE_LOGGING_CATEGORY(lcTray)

inline constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
inline constexpr const char* kItemPath = "/StatusNotifierItem";
inline constexpr const char* kMenuPath = "/MenuBar";
inline constexpr const char* kPropsIface = "org.freedesktop.DBus.Properties";
inline constexpr const char* kGnomeShell = "org.gnome.Shell";
inline constexpr const char* kNotifications = "org.freedesktop.Notifications";
inline constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";

inline QString L1(const char* s) { return QString::fromLatin1(s); }

// Sends `call` and runs `done` with the answer (or the error) from the
// event loop; nothing if `context` is gone by then.
void CallAsync(const QDBusConnection& bus, QDBusMessage call, QObject* context,
               std::function<void(const QDBusMessage&)> done);

// Properties.Get of the watcher's property `name`, sent to `watcher`.
QDBusMessage WatcherProperty(const QString& watcher, const char* name);

// The bus daemon's GetNameOwner of `name`.
QDBusMessage NameOwner(const char* name);

// The first argument of a reply, unwrapped from a variant when it is one.
QVariant FirstValue(const QDBusMessage& reply);

// An error that means the watcher left or hangs, rather than refused.
bool WatcherGone(const QDBusMessage& error);

// Lists longer than this in an incoming call are the caller's, not a
// host's: the menu has three entries.
inline constexpr qsizetype kLargeList = 1000;

// A call carried `entries` list entries: if that is many, the memory its
// arguments took (demarshalled before any of our code runs) is handed back
// to the system a second after the last such call. The C library keeps
// freed memory otherwise, and a burst of them would leave the program at
// a hundred megabytes for the rest of its run.
void SawList(qsizetype entries);

// One debug line per call the program answers, with the caller.
void LogIncoming(const QDBusMessage& call);

}  // namespace tarmolin::qt
