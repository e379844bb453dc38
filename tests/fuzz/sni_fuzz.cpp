// Whatever a peer on the bus sends the tray item and its menu: each call is
// answered (a reply or an error), a menu choice reaches the program only for
// one of its two items, an activation reaches it exactly once and only from
// the item's own method that was answered, and the next well-formed call is
// still answered.
// The calls travel through a real D-Bus connection (peer to peer, in this
// process), so Qt's checks, the marshalling operators of the item's types
// and the handlers all see what a hostile peer could send.
//
// Input: one byte choosing the method, one the number of arguments, then
// for each argument a byte choosing its type and the bytes of its value.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVariant>
#include <QDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/qt_sni_adaptors.h"
#include "platform/qt/qt_sni_types.h"
#include "platform/qt/qt_status_notifier.h"

namespace {

using namespace tarmolin::qt;

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  std::uint8_t Byte() { return p_ == end_ ? 0 : *p_++; }
  std::uint32_t Word() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | Byte();
    return v;
  }
  QString Text() {
    const std::size_t n = Byte();
    std::string s;
    for (std::size_t i = 0; i < n && !empty(); ++i) {
      const char c = static_cast<char>(Byte());
      s.push_back(c == '\0' ? '0' : c);  // D-Bus strings hold no NUL
    }
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  }
  // Lengths up to 65,535, so that huge arrays are tried too.
  int Count() { return (int{Byte()} << 8) | Byte(); }

 private:
  const std::uint8_t* p_;
  const std::uint8_t* end_;
};

QVariant Argument(Input& in) {
  switch (in.Byte() % 12) {
    case 0: return static_cast<int>(in.Word());
    case 1: return static_cast<uint>(in.Word());
    case 2: return in.Text();
    case 3: {
      QStringList l;
      for (int n = in.Byte(); n > 0; --n) l << in.Text();
      return l;
    }
    case 4: {
      QList<int> l;
      const int n = in.Count();
      const int first = static_cast<int>(in.Word());
      for (int i = 0; i < n; ++i) l << (in.empty() ? first + i : static_cast<int>(in.Word()));
      return QVariant::fromValue(l);
    }
    case 5: return QVariant::fromValue(QDBusVariant(static_cast<int>(in.Word())));
    case 6: return QVariant::fromValue(QDBusVariant(in.Text()));
    case 7: {
      sni::MenuEvents events;
      for (int n = in.Count(); n > 0; --n) {
        sni::MenuEvent e;
        e.id = static_cast<int>(in.Word());
        e.eventId = in.Byte() % 2 ? QStringLiteral("clicked") : in.Text();
        e.data = QDBusVariant(in.Byte() % 2 ? QVariant(in.Text()) : QVariant(int{in.Byte()}));
        e.timestamp = in.Word();
        events << e;
        if (in.empty()) break;
      }
      return QVariant::fromValue(events);
    }
    case 8: {
      QByteArray b;
      for (int n = in.Count(); n > 0 && !in.empty(); --n) b.append(static_cast<char>(in.Byte()));
      return b;
    }
    case 9: return in.Byte() % 2 == 1;
    case 10: return static_cast<double>(static_cast<int>(in.Word())) / 7.0;
    default: {
      QVariantMap m;
      for (int n = in.Byte() % 8; n > 0; --n) m.insert(in.Text(), in.Text());
      return m;
    }
  }
}

struct Call {
  const char* path;
  const char* interface;
  const char* method;
};
constexpr const char* kMenu = "com.canonical.dbusmenu";
constexpr const char* kItem = "org.kde.StatusNotifierItem";
constexpr const char* kProps = "org.freedesktop.DBus.Properties";
constexpr Call kCalls[] = {
    {"/MenuBar", kMenu, "GetLayout"},        {"/MenuBar", kMenu, "GetGroupProperties"},
    {"/MenuBar", kMenu, "GetProperty"},      {"/MenuBar", kMenu, "Event"},
    {"/MenuBar", kMenu, "EventGroup"},       {"/MenuBar", kMenu, "AboutToShow"},
    {"/MenuBar", kMenu, "AboutToShowGroup"}, {"/MenuBar", kProps, "Get"},
    {"/MenuBar", kProps, "GetAll"},          {"/StatusNotifierItem", kItem, "Activate"},
    {"/StatusNotifierItem", kItem, "SecondaryActivate"},
    {"/StatusNotifierItem", kItem, "ContextMenu"},
    {"/StatusNotifierItem", kItem, "Scroll"}, {"/StatusNotifierItem", kProps, "Get"},
    {"/StatusNotifierItem", kProps, "GetAll"},
    {"/StatusNotifierItem", kProps, "Set"},  {"/MenuBar", kItem, "Activate"},
    {"/Nowhere", kMenu, "GetLayout"},
};

struct Rig {
  QDBusServer* server = nullptr;
  QDBusConnection client{QString()};
  StatusNotifierItem* item = nullptr;
  DBusObject menuObject;
  MenuAdaptor* menu = nullptr;
  // What the item asked of the program during the latest call.
  std::vector<StatusNotifierItem::Request> requests;
};
Rig* g_rig = nullptr;

// The request an answered call of `c` must make, if any: only the item's
// three activation methods make one, and this peer is not GNOME Shell, so
// an Activate stays a single click.
std::optional<StatusNotifierItem::Request> ExpectedRequest(const Call& c) {
  using Request = StatusNotifierItem::Request;
  if (std::strcmp(c.path, "/StatusNotifierItem") != 0 || std::strcmp(c.interface, kItem) != 0)
    return std::nullopt;
  if (std::strcmp(c.method, "Activate") == 0) return Request::Activate;
  if (std::strcmp(c.method, "SecondaryActivate") == 0) return Request::SecondaryActivate;
  if (std::strcmp(c.method, "ContextMenu") == 0) return Request::ContextMenu;
  return std::nullopt;
}

QDBusMessage Send(const Call& c, const QVariantList& args) {
  QDBusMessage m = QDBusMessage::createMethodCall(QString(), QString::fromLatin1(c.path),
                                                  QString::fromLatin1(c.interface),
                                                  QString::fromLatin1(c.method));
  m.setArguments(args);
  // Runs this thread's event loop while it waits, which serves the call.
  return g_rig->client.call(m, QDBus::BlockWithGui, 10000);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Nothing here may find a session bus or a display.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  unsetenv("DISPLAY");
  new QCoreApplication(*argc, *argv);
  sni::RegisterTypes();
  g_rig = new Rig;
  // The item on no bus: the fuzzed calls reach it over the peer connection.
  g_rig->item = new StatusNotifierItem(
      QDBusConnection(QStringLiteral("no-bus")), {"O programie", "Zamknij program"},
      [](StatusNotifierItem::Request r) { g_rig->requests.push_back(r); }, [](int) {});
  g_rig->menu = new MenuAdaptor(&g_rig->menuObject, {"O programie", "Zamknij program"},
                                [](int chosen) {
                                  if (chosen != 0 && chosen != 1) std::abort();
                                });
  g_rig->server = new QDBusServer(QStringLiteral("unix:tmpdir=") + QDir::tempPath());
  if (!g_rig->server->isConnected()) std::abort();
  QObject::connect(g_rig->server, &QDBusServer::newConnection, [](const QDBusConnection& c) {
    QDBusConnection served(c);
    served.registerObject(QStringLiteral("/MenuBar"), &g_rig->menuObject,
                          QDBusConnection::ExportAdaptors);
    served.registerObject(QStringLiteral("/StatusNotifierItem"), g_rig->item,
                          QDBusConnection::ExportAdaptors);
  });
  g_rig->client = QDBusConnection::connectToPeer(g_rig->server->address(), QStringLiteral("peer"));
  if (!g_rig->client.isConnected()) std::abort();
  // The server's side of the connection is set up from the event loop.
  for (int i = 0; i < 100; ++i) QCoreApplication::processEvents();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const Call& call = kCalls[in.Byte() % std::size(kCalls)];
  QVariantList args;
  for (int n = in.Byte() % 7; n > 0; --n) args << Argument(in);

  g_rig->requests.clear();
  const QDBusMessage reply = Send(call, args);
  // Answered, one way or the other; never left without a reply.
  if (reply.type() != QDBusMessage::ReplyMessage && reply.type() != QDBusMessage::ErrorMessage)
    std::abort();
  if (reply.type() == QDBusMessage::ErrorMessage &&
      (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
       reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Disconnected")))
    std::abort();
  // Queued menu choices run here.
  QCoreApplication::processEvents();
  // An activation the call was answered for reached the program once, as
  // the kind of its method; any other call, or one refused, reached none.
  const auto expected = ExpectedRequest(call);
  if (reply.type() == QDBusMessage::ReplyMessage && expected) {
    if (g_rig->requests.size() != 1 || g_rig->requests.front() != *expected) std::abort();
  } else if (!g_rig->requests.empty()) {
    std::abort();
  }

  // And the menu still answers as it should.
  static const Call kLayout{"/MenuBar", kMenu, "GetLayout"};
  const QDBusMessage layout = Send(kLayout, {0, -1, QStringList()});
  if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() != 2) std::abort();
  return 0;
}
