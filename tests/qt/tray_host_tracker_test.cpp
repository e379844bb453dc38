// The tray-host tracker and the item's registration on a private session
// bus (a dbus-daemon of the test's own), with a stand-in watcher that
// comes and goes on one connection, as GNOME Shell's extension does.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <functional>
#include <list>

#include "platform/qt/qt_status_notifier.h"
#include "platform/qt/qt_tray_host.h"

namespace tarmolin {
namespace {

using Host = qt::TrayHostTracker::Host;

bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// A dbus-daemon of the test's own; Kill() takes it away.
class PrivateBus {
 public:
  PrivateBus() {
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address=1")});
    if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(5000))
      address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  }
  ~PrivateBus() { Kill(); }
  void Kill() {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
  QDBusConnection Connect(const QString& name) {
    return QDBusConnection::connectToBus(address_, name);
  }
  bool Up() const { return !address_.isEmpty(); }

 private:
  QProcess daemon_;
  QString address_;
};

// A StatusNotifierWatcher on a connection of its own: it answers whether
// a host is there (or holds every call when `hung`), and counts
// registrations.
class StandInWatcher final : public QDBusVirtualObject {
 public:
  explicit StandInWatcher(QDBusConnection bus) : bus_(std::move(bus)) {
    bus_.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this);
  }
  bool host = false;
  bool hung = false;
  int registrations = 0;
  QStringList items;

  void Come() { ASSERT_TRUE(bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))); }
  void Go() { ASSERT_TRUE(bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"))); }
  void HostRegistered() {
    host = true;
    bus_.send(QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                         QStringLiteral("org.kde.StatusNotifierWatcher"),
                                         QStringLiteral("StatusNotifierHostRegistered")));
  }
  QString Name() const { return bus_.baseService(); }

  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
    if (hung) {
      held_.push_back(m);
      return true;
    }
    const QVariantList args = m.arguments();
    if (m.member() == QLatin1String("RegisterStatusNotifierItem") && args.size() == 1) {
      ++registrations;
      items.removeAll(m.service());
      items.push_back(m.service());
      bus_.send(m.createReply());
    } else if (m.member() == QLatin1String("Get") && args.size() == 2) {
      const QVariant v = args[1].toString() == QLatin1String("IsStatusNotifierHostRegistered")
                             ? QVariant(host) : QVariant(items);
      bus_.send(m.createReply(QVariant::fromValue(QDBusVariant(v))));
    } else {
      bus_.send(m.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no")));
    }
    return true;
  }

 private:
  QDBusConnection bus_;
  std::list<QDBusMessage> held_;
};

TEST(TrayHostTracker, FollowsEveryStateOfTheDesktop) {
  PrivateBus bus;
  ASSERT_TRUE(bus.Up());
  bool xembed = false;
  qt::TrayHostTracker tracker(bus.Connect(QStringLiteral("program")), [&] { return xembed; });
  StandInWatcher watcher(bus.Connect(QStringLiteral("watcher")));
  // The item follows the tracker as the tray makes it.
  qt::StatusNotifierItem item(tracker.Bus(), {"a"}, nullptr, nullptr);
  int reports = 0;
  QObject::connect(&tracker, &qt::TrayHostTracker::Changed, [&] {
    ++reports;
    if (tracker.Current() == Host::StatusNotifier)
      item.WatcherAppeared(tracker.WatcherName(), tracker.Appearance());
  });

  EXPECT_EQ(tracker.Current(), Host::Unknown);
  ASSERT_TRUE(WaitFor([&] { return tracker.Current() == Host::None; }));

  xembed = true;
  tracker.XEmbedMayHaveChanged();
  EXPECT_EQ(tracker.Current(), Host::XEmbed);

  // A watcher alone is no tray; its host registering makes one.
  watcher.Come();
  ASSERT_TRUE(WaitFor([&] { return tracker.Appearance() == 1; }));
  WaitFor([] { return false; }, 200);
  EXPECT_EQ(tracker.Current(), Host::XEmbed);
  watcher.HostRegistered();
  ASSERT_TRUE(WaitFor([&] { return tracker.Current() == Host::StatusNotifier; }));
  EXPECT_EQ(tracker.WatcherName(), watcher.Name());
  ASSERT_TRUE(WaitFor([&] { return watcher.registrations == 1; }));

  // Gone, with the XEmbed tray still there; then back on the same
  // connection twenty times, each return reported as a new appearance
  // and registered with at once.
  watcher.Go();
  ASSERT_TRUE(WaitFor([&] { return tracker.Current() == Host::XEmbed; }));
  for (int i = 2; i <= 21; ++i) {
    SCOPED_TRACE(i);
    watcher.Come();
    ASSERT_TRUE(WaitFor([&] {
      return tracker.Current() == Host::StatusNotifier && tracker.Appearance() == i;
    }));
    EXPECT_EQ(tracker.WatcherName(), watcher.Name());
    ASSERT_TRUE(WaitFor([&] { return watcher.registrations == i; }));
    if (i == 21) break;  // it stays
    watcher.Go();
    ASSERT_TRUE(WaitFor([&] { return tracker.Current() == Host::XEmbed; }));
  }
  // The watcher that stays lists the item, and forgetting it makes the
  // item register again.
  EXPECT_EQ(watcher.items, QStringList{tracker.Bus().baseService()});
  watcher.items.clear();
  item.WatcherAppeared(tracker.WatcherName(), tracker.Appearance());
  ASSERT_TRUE(WaitFor([&] { return watcher.registrations == 22; }));

  const int before = reports;
  bus.Kill();
  ASSERT_TRUE(WaitFor([&] { return tracker.Current() == Host::BusGone; }));
  EXPECT_TRUE(tracker.XEmbed());
  EXPECT_EQ(reports, before + 1);
}

TEST(TrayHostTracker, AWatcherThatNeverAnswersLeavesTheIconToXEmbed) {
  PrivateBus bus;
  ASSERT_TRUE(bus.Up());
  StandInWatcher watcher(bus.Connect(QStringLiteral("hung-watcher")));
  watcher.hung = true;
  watcher.Come();
  qt::TrayHostTracker tracker(bus.Connect(QStringLiteral("program2")), [] { return true; },
                              200);
  ASSERT_TRUE(WaitFor([&] { return tracker.Current() != Host::Unknown; }));
  EXPECT_EQ(tracker.Current(), Host::XEmbed);
  EXPECT_EQ(tracker.Appearance(), 1);
}

}  // namespace
}  // namespace tarmolin
