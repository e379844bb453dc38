// The D-Bus shapes of the StatusNotifierItem and DBusMenu interfaces, as
// Qt types with their marshalling operators. Registered once (RegisterTypes)
// before any object that uses them goes on the bus.
#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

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

struct MenuLayout {  // (ia{sv}av): an entry and its children, each a MenuLayout
  int id = 0;
  QVariantMap properties;
  QVariantList children;
};

struct EntryProperties {  // (ia{sv})
  int id = 0;
  QVariantMap properties;
};
using EntryPropertiesList = QList<EntryProperties>;

struct RemovedProperties {  // (ias)
  int id = 0;
  QStringList names;
};
using RemovedPropertiesList = QList<RemovedProperties>;

struct MenuEvent {  // (isvu)
  int id = 0;
  QString eventId;
  QDBusVariant data;
  uint timestamp = 0;
};
using MenuEvents = QList<MenuEvent>;

QDBusArgument& operator<<(QDBusArgument& a, const Pixmap& v);
const QDBusArgument& operator>>(const QDBusArgument& a, Pixmap& v);
QDBusArgument& operator<<(QDBusArgument& a, const ToolTip& v);
const QDBusArgument& operator>>(const QDBusArgument& a, ToolTip& v);
QDBusArgument& operator<<(QDBusArgument& a, const MenuLayout& v);
const QDBusArgument& operator>>(const QDBusArgument& a, MenuLayout& v);
QDBusArgument& operator<<(QDBusArgument& a, const EntryProperties& v);
const QDBusArgument& operator>>(const QDBusArgument& a, EntryProperties& v);
QDBusArgument& operator<<(QDBusArgument& a, const RemovedProperties& v);
const QDBusArgument& operator>>(const QDBusArgument& a, RemovedProperties& v);
QDBusArgument& operator<<(QDBusArgument& a, const MenuEvent& v);
const QDBusArgument& operator>>(const QDBusArgument& a, MenuEvent& v);

// Makes the types above known to Qt's D-Bus layer; safe to call again.
void RegisterTypes();

}  // namespace tarmolin::qt::sni

Q_DECLARE_METATYPE(tarmolin::qt::sni::Pixmap)
Q_DECLARE_METATYPE(tarmolin::qt::sni::ToolTip)
Q_DECLARE_METATYPE(tarmolin::qt::sni::MenuLayout)
Q_DECLARE_METATYPE(tarmolin::qt::sni::EntryProperties)
Q_DECLARE_METATYPE(tarmolin::qt::sni::RemovedProperties)
Q_DECLARE_METATYPE(tarmolin::qt::sni::MenuEvent)
