// A notification server for the tests: owns org.freedesktop.Notifications
// on the session bus and appends each Notify it receives to LOG, one line
// each: app name, icon, summary, body and the hints' names, tab-separated.
// Prints READY once it owns the name.
// Usage: e2e_notify_server LOG
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>
#include <cstdio>

namespace {
const QString kIface = QStringLiteral("org.freedesktop.Notifications");

class Server final : public QDBusVirtualObject {
 public:
  explicit Server(QString log) : log_(std::move(log)) {}
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
    if (m.interface() != kIface) return false;
    const QVariantList a = m.arguments();
    if (m.member() == QLatin1String("Notify") && a.size() == 8) {
      const QStringList line{a[0].toString(), a[2].toString(), a[3].toString(), a[4].toString(),
                             a[6].toMap().keys().join(QLatin1Char(','))};
      QFile f(log_);
      if (f.open(QIODevice::Append)) f.write(line.join(QLatin1Char('\t')).toUtf8() + '\n');
      bus.send(m.createReply(QVariant::fromValue(++count_)));
    } else if (m.member() == QLatin1String("GetCapabilities")) {
      bus.send(m.createReply(QVariant(QStringList{QStringLiteral("body")})));
    } else if (m.member() == QLatin1String("GetServerInformation")) {
      bus.send(m.createReply(QVariantList{QStringLiteral("test"), QStringLiteral("tarmolin"),
                                          QStringLiteral("1"), QStringLiteral("1.2")}));
    } else {
      bus.send(m.createReply());
    }
    return true;
  }

 private:
  QString log_;
  uint count_ = 0;
};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s LOG\n", argv[0]);
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  Server server(QString::fromLocal8Bit(argv[1]));
  if (!bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server) ||
      !bus.registerService(kIface)) {
    std::fprintf(stderr, "cannot own %s\n", qPrintable(kIface));
    return 1;
  }
  std::printf("READY\n");
  std::fflush(stdout);
  return QCoreApplication::exec();
}
