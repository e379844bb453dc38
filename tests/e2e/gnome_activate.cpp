// Stands in for GNOME Shell's AppIndicator extension, which cannot run
// here: owns "org.gnome.Shell" on the session bus and calls Activate on a
// StatusNotifierItem once, as that host does for a double-click. With
// --hold it only owns the name, until it is ended, so that other callers
// can be shown not to pass for GNOME Shell.
// Usage: e2e_gnome_activate SERVICE PATH | e2e_gnome_activate --hold
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const bool hold = argc == 2 && qstrcmp(argv[1], "--hold") == 0;
  if (argc != 3 && !hold) {
    std::fprintf(stderr, "usage: %s SERVICE PATH | --hold\n", argv[0]);
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.registerService(QStringLiteral("org.gnome.Shell"))) {
    std::fprintf(stderr, "cannot own org.gnome.Shell\n");
    return 1;
  }
  if (hold) return QCoreApplication::exec();
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
      QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
  call << 0 << 0;
  const QDBusMessage reply = bus.call(call);
  if (reply.type() != QDBusMessage::ReplyMessage) {
    std::fprintf(stderr, "Activate failed: %s\n", qPrintable(reply.errorMessage()));
    return 1;
  }
  return 0;
}
