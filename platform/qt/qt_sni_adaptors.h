// The two D-Bus interfaces of the tray item, one adaptor each: every
// property a Q_PROPERTY, every method a slot. Qt builds the introspection
// from these declarations and delivers a call only to a slot whose
// parameters match the call's signature exactly; any other call gets a
// D-Bus error without reaching this code.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_sni_types.h"

// Qt finds a slot's D-Bus types by the names written here, so lists are
// spelled out as QList<...>, never by a typedef.

namespace tarmolin::qt {

class StatusNotifierItem;

// An object the adaptors serve. Qt puts the call being answered into the
// adaptor's parent, so the parent carries the context (the caller, the
// error reply).
class DBusObject : public QObject, public QDBusContext {
  Q_OBJECT
};

// org.kde.StatusNotifierItem at /StatusNotifierItem.
class ItemAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString IconAccessibleDesc READ IconAccessibleDesc)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(int WindowId READ WindowId)
  Q_PROPERTY(QString IconThemePath READ NoThemePath)
  Q_PROPERTY(QString IconName READ NoIconName)
  Q_PROPERTY(QList<tarmolin::qt::sni::Pixmap> IconPixmap READ IconPixmap)
  Q_PROPERTY(QString OverlayIconName READ NoIconName)
  Q_PROPERTY(QList<tarmolin::qt::sni::Pixmap> OverlayIconPixmap READ NoPixmaps)
  Q_PROPERTY(QString AttentionIconName READ NoIconName)
  Q_PROPERTY(QList<tarmolin::qt::sni::Pixmap> AttentionIconPixmap READ NoPixmaps)
  Q_PROPERTY(QString AttentionMovieName READ NoIconName)
  Q_PROPERTY(tarmolin::qt::sni::ToolTip ToolTip READ ToolTip)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ Menu)

 public:
  explicit ItemAdaptor(StatusNotifierItem* item);

  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  QString Id() const { return QStringLiteral("tarmolin"); }
  // Hosts that show no tooltip may show the title instead: the tooltip's
  // first line.
  QString Title() const;
  // GNOME Shell's AppIndicator extension names the tray button by it, and
  // a screen reader reads that name: the whole tooltip, count included.
  QString IconAccessibleDesc() const;
  QString Status() const { return QStringLiteral("Active"); }
  int WindowId() const { return 0; }
  // The icon is given as pixels only: no theme folder, no theme names.
  QString NoThemePath() const { return {}; }
  QString NoIconName() const { return {}; }
  sni::Pixmaps IconPixmap() const;
  sni::Pixmaps NoPixmaps() const { return {}; }
  sni::ToolTip ToolTip() const;
  bool ItemIsMenu() const { return false; }
  QDBusObjectPath Menu() const;

 public Q_SLOTS:
  void Activate(int x, int y);
  void SecondaryActivate(int x, int y);
  void ContextMenu(int x, int y);
  void Scroll(int delta, const QString& orientation);
  // Wayland hosts hand over a token before Activate; the window the click
  // opens uses it to get the focus.
  void ProvideXdgActivationToken(const QString& token);

 Q_SIGNALS:
  void NewTitle();
  void NewIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  StatusNotifierItem* item_;
};

// com.canonical.dbusmenu at /MenuBar. Entry 0 is the menu itself, entries
// 1..n its items in order: plain items, no separators, shortcuts, check
// marks or default item. The menu never changes, so its revision is 1.
class MenuAdaptor final : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
  Q_PROPERTY(uint Version READ Version)
  Q_PROPERTY(QString TextDirection READ TextDirection)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

 public:
  // `chosen(i)` runs from the event loop, after the host's call has been
  // answered, for a click on item i (0-based).
  MenuAdaptor(DBusObject* menuObject, std::vector<std::string> captions,
              std::function<void(int)> chosen);

  uint Version() const { return 3; }
  QString TextDirection() const { return QStringLiteral("ltr"); }
  QString Status() const { return QStringLiteral("normal"); }
  QStringList IconThemePath() const { return {}; }

 public Q_SLOTS:
  uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                 tarmolin::qt::sni::MenuLayout& layout);
  QList<tarmolin::qt::sni::EntryProperties> GetGroupProperties(const QList<int>& ids,
                                                           const QStringList& propertyNames);
  QDBusVariant GetProperty(int id, const QString& name);
  void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
  QList<int> EventGroup(const QList<tarmolin::qt::sni::MenuEvent>& events);
  bool AboutToShow(int id);
  QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

 Q_SIGNALS:
  void ItemsPropertiesUpdated(const QList<tarmolin::qt::sni::EntryProperties>& updated,
                              const QList<tarmolin::qt::sni::RemovedProperties>& removed);
  void LayoutUpdated(uint revision, int parent);
  void ItemActivationRequested(int id, uint timestamp);

 private:
  bool Known(int id) const { return id >= 0 && id <= static_cast<int>(captions_.size()); }
  QVariantMap Properties(int id) const;
  sni::MenuLayout Layout(int id) const;
  // A click on a known item chooses it; any other event is ignored.
  void Clicked(int id, const QString& eventId);

  const DBusObject* context_;
  std::vector<std::string> captions_;
  std::function<void(int)> chosen_;
  bool clickQueued_ = false;
};

}  // namespace tarmolin::qt
