/*
 * Writes and reads each tray structure as one D-Bus structure, field by field in the order of the
 * signature noted beside it in the header, and registers the types with Qt's D-Bus layer once.
 * Each pair of operators must stay in step: a field added to only one of them would make reading
 * and writing disagree.
 */
#include "platform/qt/qt_sni_types.h"

#include <QDBusMetaType>

namespace tarmolin::qt::sni {

// Qt checks a call's signature against these types before any of the
// operators >> below runs, so they only ever read what they expect.

QDBusArgument& operator<<(QDBusArgument& a, const Pixmap& v) {
  a.beginStructure();
  a << v.width << v.height << v.argb;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, Pixmap& v) {
  a.beginStructure();
  a >> v.width >> v.height >> v.argb;
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const ToolTip& v) {
  a.beginStructure();
  // Fields go in signature order (sa(iiay)ss); the pixmap list goes through Pixmap's operator.
  a << v.iconName << v.pixmaps << v.title << v.text;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, ToolTip& v) {
  a.beginStructure();
  a >> v.iconName >> v.pixmaps >> v.title >> v.text;
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuLayout& v) {
  a.beginStructure();
  a << v.id << v.properties;
  // The element type is given explicitly so a leaf's empty children still marshal as av.
  a.beginArray(QMetaType::fromType<QDBusVariant>());
  // Each child holds a MenuLayout, so it is written by this same operator, one level deeper.
  for (const QVariant& child : v.children) a << QDBusVariant(child);
  a.endArray();
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuLayout& v) {
  a.beginStructure();
  a >> v.id >> v.properties;
  a.beginArray();
  // Cleared first, so reading into a used MenuLayout does not keep its old children.
  v.children.clear();
  while (!a.atEnd()) {
    QDBusVariant child;
    a >> child;
    v.children.push_back(child.variant());
  }
  a.endArray();
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const EntryProperties& v) {
  a.beginStructure();
  a << v.id << v.properties;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, EntryProperties& v) {
  a.beginStructure();
  a >> v.id >> v.properties;
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const RemovedProperties& v) {
  a.beginStructure();
  a << v.id << v.names;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, RemovedProperties& v) {
  a.beginStructure();
  a >> v.id >> v.names;
  a.endStructure();
  return a;
}

QDBusArgument& operator<<(QDBusArgument& a, const MenuEvent& v) {
  a.beginStructure();
  a << v.id << v.eventId << v.data << v.timestamp;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, MenuEvent& v) {
  a.beginStructure();
  a >> v.id >> v.eventId >> v.data >> v.timestamp;
  a.endStructure();
  return a;
}

void RegisterTypes() {
  // A function-local static is initialised once, even across threads, so later calls register
  // nothing.
  static const bool once = [] {
    qDBusRegisterMetaType<Pixmap>();
    qDBusRegisterMetaType<Pixmaps>();
    qDBusRegisterMetaType<ToolTip>();
    qDBusRegisterMetaType<MenuLayout>();
    qDBusRegisterMetaType<EntryProperties>();
    qDBusRegisterMetaType<EntryPropertiesList>();
    qDBusRegisterMetaType<RemovedProperties>();
    qDBusRegisterMetaType<RemovedPropertiesList>();
    qDBusRegisterMetaType<MenuEvent>();
    qDBusRegisterMetaType<MenuEvents>();
    return true;
  }();
  (void)once;
}

}  // namespace tarmolin::qt::sni
