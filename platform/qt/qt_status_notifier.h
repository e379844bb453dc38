// The tray icon as a StatusNotifierItem on the session bus, with its menu
// exported as a DBusMenu that the desktop's tray draws itself.
//
// Qt's own item cannot serve: Qt 6.4 asks once per process whether a tray
// host exists and never again, so a program started before its panel (the
// usual autostart race) would never show its icon there.
#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace tarmolin::qt {

inline constexpr const char* kWatcherService = "org.kde.StatusNotifierWatcher";

class StatusNotifierItem final : public QDBusVirtualObject {
 public:
  // What the host asked of the item: a left click, a left double-click
  // (GNOME Shell's Activate), a request for the program's own menu, a
  // middle click.
  enum class Request { Activate, DoubleActivate, ContextMenu, SecondaryActivate };

  // `menu` holds the captions of the host-drawn menu; a host's "clicked"
  // on item i reaches onMenuItem(i) from the event loop, after the host's
  // call has been answered.
  StatusNotifierItem(QDBusConnection bus, std::vector<std::string> menu,
                     std::function<void(Request)> onRequest,
                     std::function<void(int)> onMenuItem);
  ~StatusNotifierItem() override;

  // A host is on the bus as far as the watcher can tell.
  static bool HostRegistered(const QDBusConnection& bus);

  // Tells the watcher about the item (again, after a watcher restart).
  bool Register();
  void SetIcon(const QIcon& icon);
  void SetToolTip(const QString& text);
  const QString& ServiceName() const { return service_; }

  QString introspect(const QString& path) const override;
  bool handleMessage(const QDBusMessage& message,
                     const QDBusConnection& connection) override;

 private:
  bool HandleItem(const QDBusMessage& m);
  bool HandleMenu(const QDBusMessage& m);
  bool FromGnomeShell(const QDBusMessage& m) const;
  QVariantMap ItemProperties() const;
  QVariantMap MenuProperties() const;
  QVariantMap EntryProperties(int id) const;
  void Signal(const char* path, const char* iface, const char* name,
              const QVariantList& args = {});
  void Chosen(int id, const QString& eventId);

  QDBusConnection bus_;
  QString service_;
  std::vector<std::string> menu_;
  std::function<void(Request)> onRequest_;
  std::function<void(int)> onMenuItem_;
  QVariant pixmaps_;
  QString toolTip_;
  bool objects_ = false;
};

// Reports a tray host coming onto the session bus: the watcher's name
// gaining an owner (a panel starting or restarting), or a host registering
// with a watcher that was already there.
class TrayHostWatcher final : public QObject {
  Q_OBJECT
 public:
  TrayHostWatcher(QDBusConnection bus, std::function<void()> onHost);

 private Q_SLOTS:
  void HostRegistered();

 private:
  std::function<void()> onHost_;
};

}  // namespace tarmolin::qt
