#include "platform/qt/qt_status_notifier.h"

#include "platform/qt/qt_counter_icon.h"

#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QTimer>
#include <QtEndian>
#include <utility>

// The D-Bus shapes the two interfaces use.
namespace tarmolin::qt::sni {
struct Pixmap {  // (iiay): ARGB32, each pixel in network byte order
  int width = 0, height = 0;
  QByteArray argb;
};
using Pixmaps = QList<Pixmap>;
struct ToolTip {  // (sa(iiay)ss)
  QString iconName;
  Pixmaps pixmaps;
  QString title, text;
};
struct MenuEntry {  // (ia{sv}av): an entry and its children
  int id = 0;
  QVariantMap properties;
  QVariantList children;
};
struct EntryProperties {  // (ia{sv})
  int id = 0;
  QVariantMap properties;
};
using EntryPropertiesList = QList<EntryProperties>;
}  // namespace tarmolin::qt::sni

Q_DECLARE_METATYPE(tarmolin::qt::sni::Pixmap)
Q_DECLARE_METATYPE(tarmolin::qt::sni::ToolTip)
Q_DECLARE_METATYPE(tarmolin::qt::sni::MenuEntry)
Q_DECLARE_METATYPE(tarmolin::qt::sni::EntryProperties)

namespace tarmolin::qt::sni {

QDBusArgument& operator<<(QDBusArgument& a, const Pixmap& p) {
  a.beginStructure();
  a << p.width << p.height << p.argb;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Pixmap& p) {
  a.beginStructure();
  a >> p.width >> p.height >> p.argb;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const ToolTip& t) {
  a.beginStructure();
  a << t.iconName << t.pixmaps << t.title << t.text;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ToolTip& t) {
  a.beginStructure();
  a >> t.iconName >> t.pixmaps >> t.title >> t.text;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const MenuEntry& e) {
  a.beginStructure();
  a << e.id << e.properties;
  a.beginArray(QMetaType::fromType<QDBusVariant>());
  for (const QVariant& child : e.children) a << QDBusVariant(child);
  a.endArray();
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuEntry& e) {
  a.beginStructure();
  a >> e.id >> e.properties;
  a.beginArray();
  e.children.clear();
  while (!a.atEnd()) {
    QDBusVariant v;
    a >> v;
    e.children.push_back(v.variant());
  }
  a.endArray();
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const EntryProperties& e) {
  a.beginStructure();
  a << e.id << e.properties;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, EntryProperties& e) {
  a.beginStructure();
  a >> e.id >> e.properties;
  a.endStructure();
  return a;
}

}  // namespace tarmolin::qt::sni

namespace tarmolin::qt {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemIface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuIface = "com.canonical.dbusmenu";
constexpr const char* kPropsIface = "org.freedesktop.DBus.Properties";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

void RegisterTypes() {
  static const bool once = [] {
    qDBusRegisterMetaType<sni::Pixmap>();
    qDBusRegisterMetaType<sni::Pixmaps>();
    qDBusRegisterMetaType<sni::ToolTip>();
    qDBusRegisterMetaType<sni::MenuEntry>();
    qDBusRegisterMetaType<sni::EntryProperties>();
    qDBusRegisterMetaType<sni::EntryPropertiesList>();
    return true;
  }();
  (void)once;
}

sni::Pixmaps ToPixmaps(const QIcon& icon) {
  sni::Pixmaps out;
  for (const QImage& image : TrayIconImages(icon)) {
    sni::Pixmap p{image.width(), image.height(), {}};
    p.argb.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
    auto* dst = reinterpret_cast<quint32*>(p.argb.data());
    for (int y = 0; y < image.height(); ++y) {
      const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) *dst++ = qToBigEndian(row[x]);
    }
    out.push_back(p);
  }
  return out;
}

const char kIntrospection[] =
    "  <interface name=\"org.kde.StatusNotifierItem\">\n"
    "    <property name=\"Category\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"Id\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"Title\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"WindowId\" type=\"i\" access=\"read\"/>\n"
    "    <property name=\"IconName\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "    <property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>\n"
    "    <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>\n"
    "    <property name=\"Menu\" type=\"o\" access=\"read\"/>\n"
    "    <method name=\"ContextMenu\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/></method>\n"
    "    <method name=\"Activate\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/></method>\n"
    "    <method name=\"SecondaryActivate\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/></method>\n"
    "    <method name=\"Scroll\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>\n"
    "    <signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewToolTip\"/>\n"
    "    <signal name=\"NewStatus\"><arg type=\"s\"/></signal>\n"
    "  </interface>\n";
const char kMenuIntrospection[] =
    "  <interface name=\"com.canonical.dbusmenu\">\n"
    "    <property name=\"Version\" type=\"u\" access=\"read\"/>\n"
    "    <property name=\"TextDirection\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
    "    <property name=\"IconThemePath\" type=\"as\" access=\"read\"/>\n"
    "    <method name=\"GetLayout\"><arg type=\"i\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
    "<arg type=\"as\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/><arg type=\"(ia{sv}av)\" direction=\"out\"/></method>\n"
    "    <method name=\"GetGroupProperties\"><arg type=\"ai\" direction=\"in\"/><arg type=\"as\" direction=\"in\"/>"
    "<arg type=\"a(ia{sv})\" direction=\"out\"/></method>\n"
    "    <method name=\"GetProperty\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
    "<arg type=\"v\" direction=\"out\"/></method>\n"
    "    <method name=\"Event\"><arg type=\"i\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
    "<arg type=\"v\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/></method>\n"
    "    <method name=\"EventGroup\"><arg type=\"a(isvu)\" direction=\"in\"/><arg type=\"ai\" direction=\"out\"/></method>\n"
    "    <method name=\"AboutToShow\"><arg type=\"i\" direction=\"in\"/><arg type=\"b\" direction=\"out\"/></method>\n"
    "    <method name=\"AboutToShowGroup\"><arg type=\"ai\" direction=\"in\"/><arg type=\"ai\" direction=\"out\"/>"
    "<arg type=\"ai\" direction=\"out\"/></method>\n"
    "    <signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\"/><arg type=\"a(ias)\"/></signal>\n"
    "    <signal name=\"LayoutUpdated\"><arg type=\"u\"/><arg type=\"i\"/></signal>\n"
    "    <signal name=\"ItemActivationRequested\"><arg type=\"i\"/><arg type=\"u\"/></signal>\n"
    "  </interface>\n";

}  // namespace

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus,
                                       std::vector<std::string> menu,
                                       std::function<void(Request)> onRequest,
                                       std::function<void(int)> onMenuItem)
    : bus_(std::move(bus)),
      menu_(std::move(menu)),
      onRequest_(std::move(onRequest)),
      onMenuItem_(std::move(onMenuItem)) {
  RegisterTypes();
  static int instances = 0;
  service_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                 .arg(::getpid())
                 .arg(++instances);
  pixmaps_ = QVariant::fromValue(sni::Pixmaps{});
  objects_ = bus_.registerVirtualObject(QString::fromLatin1(kItemPath), this) &&
             bus_.registerVirtualObject(QString::fromLatin1(kMenuPath), this);
  bus_.registerService(service_);
}

StatusNotifierItem::~StatusNotifierItem() {
  // The watcher forgets the item when its name leaves the bus.
  bus_.unregisterService(service_);
  bus_.unregisterObject(QString::fromLatin1(kMenuPath));
  bus_.unregisterObject(QString::fromLatin1(kItemPath));
}

bool StatusNotifierItem::HostRegistered(const QDBusConnection& bus) {
  if (!bus.isConnected()) return false;
  QDBusMessage get = QDBusMessage::createMethodCall(
      QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
      QString::fromLatin1(kPropsIface), QStringLiteral("Get"));
  get << QString::fromLatin1(kWatcherService)
      << QStringLiteral("IsStatusNotifierHostRegistered");
  get.setAutoStartService(false);  // ask a running watcher, start none
  const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    return false;
  return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

bool StatusNotifierItem::Register() {
  if (!objects_) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QString::fromLatin1(kWatcherService), QString::fromLatin1(kWatcherPath),
      QString::fromLatin1(kWatcherService),
      QStringLiteral("RegisterStatusNotifierItem"));
  call << service_;
  call.setAutoStartService(false);
  // Not waited for: a watcher that hangs must not stall the program.
  return bus_.send(call);
}

void StatusNotifierItem::SetIcon(const QIcon& icon) {
  pixmaps_ = QVariant::fromValue(ToPixmaps(icon));
  Signal(kItemPath, kItemIface, "NewIcon");
}

void StatusNotifierItem::SetToolTip(const QString& text) {
  if (text == toolTip_) return;
  toolTip_ = text;
  Signal(kItemPath, kItemIface, "NewToolTip");
  Signal(kItemPath, kItemIface, "NewTitle");
}

void StatusNotifierItem::Signal(const char* path, const char* iface,
                                const char* name, const QVariantList& args) {
  QDBusMessage s = QDBusMessage::createSignal(QString::fromLatin1(path),
                                              QString::fromLatin1(iface),
                                              QString::fromLatin1(name));
  s.setArguments(args);
  bus_.send(s);
}

QVariantMap StatusNotifierItem::ItemProperties() const {
  sni::ToolTip tip;
  tip.title = toolTip_;
  return {
      {QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
      {QStringLiteral("Id"), QStringLiteral("tarmolin")},
      // Hosts that show no tooltip may show the title instead: the same text.
      {QStringLiteral("Title"), toolTip_},
      {QStringLiteral("Status"), QStringLiteral("Active")},
      {QStringLiteral("WindowId"), 0},
      {QStringLiteral("IconName"), QString()},
      {QStringLiteral("IconPixmap"), pixmaps_},
      {QStringLiteral("OverlayIconName"), QString()},
      {QStringLiteral("AttentionIconName"), QString()},
      {QStringLiteral("ToolTip"), QVariant::fromValue(tip)},
      {QStringLiteral("ItemIsMenu"), false},
      {QStringLiteral("Menu"),
       QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(kMenuPath)))},
  };
}

QVariantMap StatusNotifierItem::MenuProperties() const {
  return {
      {QStringLiteral("Version"), 3u},
      {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
      {QStringLiteral("Status"), QStringLiteral("normal")},
      {QStringLiteral("IconThemePath"), QStringList()},
  };
}

// Entry 0 is the menu itself; entries 1..n its items, in order. Plain
// items only: no separators, shortcuts, check marks or default item.
QVariantMap StatusNotifierItem::EntryProperties(int id) const {
  if (id == 0) return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
  return {
      {QStringLiteral("label"),
       QString::fromStdString(menu_[static_cast<std::size_t>(id - 1)])},
      {QStringLiteral("enabled"), true},
      {QStringLiteral("visible"), true},
  };
}

void StatusNotifierItem::Chosen(int id, const QString& eventId) {
  if (eventId != QLatin1String("clicked") || id < 1 ||
      id > static_cast<int>(menu_.size()) || !onMenuItem_)
    return;
  // Runs from the event loop, as a tray message does, once the host's call
  // has had its answer.
  QTimer::singleShot(0, [f = onMenuItem_, item = id - 1] { f(item); });
}

bool StatusNotifierItem::handleMessage(const QDBusMessage& m,
                                       const QDBusConnection& /*connection*/) {
  if (m.type() != QDBusMessage::MethodCallMessage) return false;
  const QString iface = m.interface();
  if (iface == QLatin1String(kPropsIface)) {
    const QVariantList a = m.arguments();
    const bool item = m.path() == QLatin1String(kItemPath);
    const QVariantMap props = item ? ItemProperties() : MenuProperties();
    const QString wanted = item ? QString::fromLatin1(kItemIface)
                                : QString::fromLatin1(kMenuIface);
    if (m.member() == QLatin1String("GetAll") && a.size() == 1) {
      bus_.send(m.createReply(QVariant::fromValue(
          a[0].toString() == wanted ? props : QVariantMap{})));
      return true;
    }
    if (m.member() == QLatin1String("Get") && a.size() == 2 &&
        a[0].toString() == wanted && props.contains(a[1].toString())) {
      bus_.send(m.createReply(
          QVariant::fromValue(QDBusVariant(props.value(a[1].toString())))));
      return true;
    }
    bus_.send(m.createErrorReply(QDBusError::InvalidArgs,
                                 QStringLiteral("no such property")));
    return true;
  }
  if (m.path() == QLatin1String(kItemPath)) return HandleItem(m);
  if (m.path() == QLatin1String(kMenuPath)) return HandleMenu(m);
  return false;
}

bool StatusNotifierItem::HandleItem(const QDBusMessage& m) {
  const QString member = m.member();
  if (member == QLatin1String("Scroll")) {
    bus_.send(m.createReply());
    return true;
  }
  Request r;
  // Asked before the reply, while the caller still holds its names.
  if (member == QLatin1String("Activate"))
    r = FromGnomeShell(m) ? Request::DoubleActivate : Request::Activate;
  else if (member == QLatin1String("ContextMenu")) r = Request::ContextMenu;
  else if (member == QLatin1String("SecondaryActivate")) r = Request::SecondaryActivate;
  else return false;
  bus_.send(m.createReply());
  if (onRequest_) onRequest_(r);
  return true;
}

// GNOME Shell's AppIndicator extension draws the menu itself on a single
// click and calls Activate once per double-click; other hosts call it once
// per click. One quick question to the bus daemon tells them apart.
bool StatusNotifierItem::FromGnomeShell(const QDBusMessage& m) const {
  const QDBusConnectionInterface* daemon = bus_.interface();
  if (!daemon || m.service().isEmpty()) return false;
  const QDBusReply<QString> owner =
      daemon->serviceOwner(QStringLiteral("org.gnome.Shell"));
  return owner.isValid() && owner.value() == m.service();
}

bool StatusNotifierItem::HandleMenu(const QDBusMessage& m) {
  const QString member = m.member();
  const QVariantList a = m.arguments();
  const int count = static_cast<int>(menu_.size());
  auto entry = [this](int id) {
    sni::MenuEntry e{id, EntryProperties(id), {}};
    return e;
  };
  if (member == QLatin1String("GetLayout") && a.size() == 3) {
    const int parent = a[0].toInt();
    if (parent < 0 || parent > count) {
      bus_.send(m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such item")));
      return true;
    }
    sni::MenuEntry root = entry(parent);
    if (parent == 0 && a[1].toInt() != 0)
      for (int id = 1; id <= count; ++id) root.children.push_back(QVariant::fromValue(entry(id)));
    bus_.send(m.createReply({QVariant::fromValue(1u), QVariant::fromValue(root)}));
    return true;
  }
  if (member == QLatin1String("GetGroupProperties") && a.size() == 2) {
    QList<int> ids = qdbus_cast<QList<int>>(a[0]);
    if (ids.isEmpty())
      for (int id = 0; id <= count; ++id) ids.push_back(id);
    sni::EntryPropertiesList out;
    for (int id : ids)
      if (id >= 0 && id <= count) out.push_back({id, EntryProperties(id)});
    bus_.send(m.createReply(QVariant::fromValue(out)));
    return true;
  }
  if (member == QLatin1String("GetProperty") && a.size() == 2) {
    const int id = a[0].toInt();
    const QVariantMap props = id >= 0 && id <= count ? EntryProperties(id) : QVariantMap{};
    if (!props.contains(a[1].toString())) {
      bus_.send(m.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property")));
      return true;
    }
    bus_.send(m.createReply(QVariant::fromValue(QDBusVariant(props.value(a[1].toString())))));
    return true;
  }
  if (member == QLatin1String("Event") && a.size() == 4) {
    bus_.send(m.createReply());
    Chosen(a[0].toInt(), a[1].toString());
    return true;
  }
  if (member == QLatin1String("EventGroup") && a.size() == 1) {
    std::vector<std::pair<int, QString>> events;
    const QDBusArgument arg = a[0].value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
      int id = 0;
      QString eventId;
      QDBusVariant data;
      uint timestamp = 0;
      arg.beginStructure();
      arg >> id >> eventId >> data >> timestamp;
      arg.endStructure();
      events.emplace_back(id, eventId);
    }
    arg.endArray();
    bus_.send(m.createReply(QVariant::fromValue(QList<int>{})));
    for (const auto& [id, eventId] : events) Chosen(id, eventId);
    return true;
  }
  if (member == QLatin1String("AboutToShow")) {
    bus_.send(m.createReply(false));  // the menu never changes
    return true;
  }
  if (member == QLatin1String("AboutToShowGroup")) {
    bus_.send(m.createReply({QVariant::fromValue(QList<int>{}),
                             QVariant::fromValue(QList<int>{})}));
    return true;
  }
  return false;
}

QString StatusNotifierItem::introspect(const QString& path) const {
  if (path == QLatin1String(kItemPath)) return QString::fromLatin1(kIntrospection);
  if (path == QLatin1String(kMenuPath)) return QString::fromLatin1(kMenuIntrospection);
  return {};
}

// --- TrayHostWatcher --------------------------------------------------------

TrayHostWatcher::TrayHostWatcher(QDBusConnection bus, std::function<void()> onHost)
    : onHost_(std::move(onHost)) {
  if (!bus.isConnected()) return;
  auto* names = new QDBusServiceWatcher(QString::fromLatin1(kWatcherService), bus,
                                        QDBusServiceWatcher::WatchForRegistration, this);
  QObject::connect(names, &QDBusServiceWatcher::serviceRegistered, this,
                   [this] { HostRegistered(); });
  bus.connect(QString(), QString::fromLatin1(kWatcherPath),
              QString::fromLatin1(kWatcherService),
              QStringLiteral("StatusNotifierHostRegistered"), this,
              SLOT(HostRegistered()));
}

void TrayHostWatcher::HostRegistered() {
  if (onHost_) onHost_();
}

}  // namespace tarmolin::qt
