// The tray icon as a StatusNotifierItem on the session bus, with its menu
// exported as a DBusMenu that the desktop's tray draws itself.
//
// Qt's own item cannot serve: Qt 6.4 asks once per process whether a tray
// host exists and never again, so a program started before its panel (the
// usual autostart race) would never show its icon there.
//
// Nothing here waits for another process: every call to the watcher is
// asynchronous, so a slow or hung watcher never holds up a tick or a click.
#pragma once

#include <QDBusConnection>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt/qt_dbus.h"
#include "platform/qt/qt_sni_adaptors.h"
#include "platform/qt/qt_sni_types.h"

namespace tarmolin::qt {

class StatusNotifierItem final : public QObject, public QDBusContext {
  Q_OBJECT
 public:
  // What the host asked of the item: a left click, a left double-click
  // (GNOME Shell's Activate), a request for the program's own menu, a
  // middle click.
  enum class Request { Activate, DoubleActivate, ContextMenu, SecondaryActivate };

  // `menu` holds the captions of the host-drawn menu; a host's "clicked"
  // on item i reaches onMenuItem(i) from the event loop, after the host's
  // call has been answered. The item lives on the program's one session
  // connection: a connection of its own would cost descriptors that a
  // program started at a low limit needs for its data, and a watcher that
  // outlives the item (the only case where a closing connection would
  // tell it) is told by the next registration anyway.
  StatusNotifierItem(QDBusConnection bus, std::vector<std::string> menu,
                     std::function<void(Request)> onRequest,
                     std::function<void(int)> onMenuItem);
  ~StatusNotifierItem() override;

  // A watcher with a host is on the bus under the unique name `watcher`,
  // in its `appearance`-th coming: registers with each appearance, with
  // tries and back-off of its own, whatever connection it comes on; for
  // the appearance already told, checks that the item is still listed.
  void WatcherAppeared(const QString& watcher, int appearance);
  void SetIcon(const QIcon& icon);
  // The record's tooltip: its first line is the item's title and the
  // tooltip's, the lines under it the tooltip's description; all of it is
  // the icon's accessible description. Hosts are told of what changed.
  // `iconFollows`: a new icon comes next, whose NewIcon also makes hosts
  // read the accessible description again (there is no signal of its own).
  void SetToolTip(const QString& text, bool iconFollows);
  // The connection's unique name, under which the item registers.
  QString ServiceName() const { return bus_.baseService(); }

  // For the adaptors.
  const sni::Pixmaps& Pixmaps();
  const QString& TitleText() const { return title_; }
  const QString& DescriptionText() const { return description_; }
  const QString& AccessibleText() const { return accessible_; }
  void Requested(Request request, const QString& caller);

 private:
  void Register();
  void Verify();
  void RegisterAgain(const char* why);
  bool IsMe(const QString& entry) const;
  void GnomeShellOwner(const QString& owner) { gnomeShell_ = owner; }

 private Q_SLOTS:
  void ItemUnregistered(const QString& service);

 private:

  QDBusConnection bus_;
  DBusObject menuObject_;
  ItemAdaptor* item_ = nullptr;
  MenuAdaptor* menu_ = nullptr;
  std::function<void(Request)> onRequest_;
  QIcon icon_;
  sni::Pixmaps pixmaps_;
  bool pixmapsStale_ = false;
  QString title_, description_, accessible_;
  // GNOME Shell's unique name, followed as it changes: its AppIndicator
  // extension calls Activate once per double-click.
  QString gnomeShell_;

  // Registration: the watcher's appearance told, whether its answer is
  // awaited, the check of its list that follows, and the tries made for
  // this appearance since it last listed the item.
  QString registeredWith_;
  int appearance_ = 0;
  bool registering_ = false;
  QTimer verify_;
  QTimer retry_;
  int retries_ = 0;
  bool warned_ = false;
};

}  // namespace tarmolin::qt
