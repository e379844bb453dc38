// A StatusNotifierWatcher that is slow to answer: each call is held for at
// least 5 s and until the test lets it go by creating DIR/release-WHAT
// (WHAT is the method's name, or for a property Get the property's). Each
// call is logged on stdout when it arrives ("ASKED WHAT ARG") and when it
// is answered ("ANSWERED WHAT"), so a test can see what the program did
// while a call of its own was waiting. A host is always registered.
// While DIR/forget exists, registered items are not listed (as a host that
// failed to take an item); DIR/drop makes it drop every item, with the
// StatusNotifierItemUnregistered signal, and is removed. DIR/flap makes it
// leave the bus name and take it again on the same connection 20 times,
// 200 ms apart, then stay ("FLAPPED"); each time it leaves it forgets its
// items and refuses the calls it holds, as a watcher that goes does.
// Usage: e2e_slow_watcher DIR
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <list>
#include <utility>

namespace {

constexpr const char* kService = "org.kde.StatusNotifierWatcher";

class SlowWatcher final : public QDBusVirtualObject {
 public:
  explicit SlowWatcher(QString dir) : dir_(std::move(dir)) {
    QObject::connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
    poll_.start(100);
  }

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierWatcher\">"
        "<method name=\"RegisterStatusNotifierItem\"><arg type=\"s\" direction=\"in\"/></method>"
        "<method name=\"RegisterStatusNotifierHost\"><arg type=\"s\" direction=\"in\"/></method>"
        "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
        "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
        "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
        "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierItemUnregistered\"><arg type=\"s\"/></signal>"
        "<signal name=\"StatusNotifierHostRegistered\"/>"
        "</interface>");
  }

  bool handleMessage(const QDBusMessage& m, const QDBusConnection&) override {
    if (m.type() != QDBusMessage::MethodCallMessage) return false;
    QString what = m.member();
    const QVariantList args = m.arguments();
    if (m.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
        what == QLatin1String("Get") && args.size() == 2)
      what = args[1].toString();
    std::printf("ASKED %s %s\n", qPrintable(what),
                args.isEmpty() ? "" : qPrintable(args[0].toString()));
    std::fflush(stdout);
    held_.push_back({m, what, {}});
    held_.back().since.start();
    return true;
  }

 private:
  struct Held {
    QDBusMessage call;
    QString what;
    QElapsedTimer since;
  };

  void Poll() {
    if (QFile::remove(dir_ + QStringLiteral("/drop"))) {
      for (const QString& item : std::exchange(items_, {})) {
        QDBusMessage s = QDBusMessage::createSignal(
            QStringLiteral("/StatusNotifierWatcher"), QString::fromLatin1(kService),
            QStringLiteral("StatusNotifierItemUnregistered"));
        s << item;
        QDBusConnection::sessionBus().send(s);
      }
      std::printf("DROPPED\n");
      std::fflush(stdout);
    }
    if (flaps_ == 0 && QFile::remove(dir_ + QStringLiteral("/flap"))) Flap();
    for (auto it = held_.begin(); it != held_.end();) {
      if (it->since.elapsed() >= 5000 && QFile::exists(dir_ + QStringLiteral("/release-") + it->what)) {
        Answer(*it);
        it = held_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void Flap() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = QString::fromLatin1(kService);
    if (flaps_ % 2 == 0) {
      bus.unregisterService(name);
      items_.clear();
      for (const Held& h : held_)
        bus.send(h.call.createErrorReply(QDBusError::ServiceUnknown, QStringLiteral("gone")));
      held_.clear();
    } else {
      bus.registerService(name);
    }
    if (++flaps_ == 40) {
      flaps_ = 0;
      std::printf("FLAPPED\n");
      std::fflush(stdout);
      return;
    }
    QTimer::singleShot(200, this, [this] { Flap(); });
  }

  QVariant Property(const QString& name) const {
    if (name == QLatin1String("RegisteredStatusNotifierItems")) return items_;
    if (name == QLatin1String("IsStatusNotifierHostRegistered")) return true;
    if (name == QLatin1String("ProtocolVersion")) return 0;
    return {};
  }

  void Answer(const Held& h) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QDBusMessage& m = h.call;
    QDBusMessage reply;
    if (m.member() == QLatin1String("RegisterStatusNotifierItem") && m.arguments().size() == 1) {
      QString item = m.arguments()[0].toString();
      if (item.startsWith(QLatin1Char('/'))) item = m.service() + item;
      if (!items_.contains(item) && !QFile::exists(dir_ + QStringLiteral("/forget")))
        items_.push_back(item);
      reply = m.createReply();
      QDBusMessage s = QDBusMessage::createSignal(QStringLiteral("/StatusNotifierWatcher"),
                                                  QString::fromLatin1(kService),
                                                  QStringLiteral("StatusNotifierItemRegistered"));
      s << item;
      bus.send(reply);
      bus.send(s);
    } else if (m.member() == QLatin1String("RegisterStatusNotifierHost")) {
      bus.send(m.createReply());
    } else if (m.member() == QLatin1String("Get") && Property(h.what).isValid()) {
      bus.send(m.createReply(QVariant::fromValue(QDBusVariant(Property(h.what)))));
    } else if (m.member() == QLatin1String("GetAll")) {
      QVariantMap all;
      for (const char* p : {"RegisteredStatusNotifierItems", "IsStatusNotifierHostRegistered",
                            "ProtocolVersion"})
        all.insert(QLatin1String(p), Property(QLatin1String(p)));
      bus.send(m.createReply(all));
    } else {
      bus.send(m.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
    }
    std::printf("ANSWERED %s\n", qPrintable(h.what));
    std::fflush(stdout);
  }

  QString dir_;
  QTimer poll_;
  std::list<Held> held_;
  QStringList items_;
  int flaps_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  SlowWatcher watcher(QString::fromLocal8Bit(argv[1]));
  if (!bus.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), &watcher) ||
      !bus.registerService(QString::fromLatin1(kService))) {
    std::fprintf(stderr, "cannot own %s\n", kService);
    return 1;
  }
  std::printf("READY\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}
