// Which tray hosts the session bus offers: a StatusNotifierWatcher with a
// host registered, or none.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace tarmolin::qt {

// Follows tray hosts on the session bus: the watcher's name gaining an
// owner (a panel starting or restarting) and hosts registering with it.
// A burst of such news (the name and StatusNotifierHostRegistered arrive
// microseconds apart) makes one question to the watcher, asynchronously,
// and one report: whether a host is there and the watcher's unique name.
class TrayHostWatcher final : public QObject {
  Q_OBJECT
 public:
  enum class State { Unknown, Absent, Present };
  using Report = std::function<void(State, const QString& watcher)>;
  TrayHostWatcher(QDBusConnection bus, Report onReport);
  State Current() const { return state_; }
  const QString& Watcher() const { return watcher_; }

 private Q_SLOTS:
  void Changed();

 private:
  void Ask();
  void Answer(State state, const QString& watcher);

  QDBusConnection bus_;
  Report onReport_;
  QTimer coalesce_;
  State state_ = State::Unknown;
  QString watcher_;
  bool asking_ = false;
  bool askAgain_ = false;
};

}  // namespace tarmolin::qt
