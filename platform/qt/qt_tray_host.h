// Which tray hosts the desktop offers: a StatusNotifierWatcher with a host
// registered on the session bus, an XEmbed tray on the screen, neither, or
// no session bus any more.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace tarmolin::qt {

// One tracker serves the tray and the no-tray notice. It follows the
// watcher's name gaining and losing owners (a panel starting, restarting,
// GNOME's extension being disabled and enabled on the shell's one
// connection), hosts registering with it, and the bus connection closing.
// Every question is asynchronous; a burst of news (the name and
// StatusNotifierHostRegistered arrive microseconds apart) makes one
// question and one report.
class TrayHostTracker final : public QObject {
  Q_OBJECT
 public:
  enum class Host {
    Unknown,         // the bus has not answered yet
    None,            // no tray at all
    XEmbed,          // an XEmbed tray only (also once a watcher has left it alone)
    StatusNotifier,  // a watcher with a host registered
    BusGone,         // the session bus connection closed; XEmbed() may still hold
  };
  // How long an unanswered question leaves the host unknown: a watcher that
  // holds its name but does not answer must not keep the icon out of an
  // XEmbed tray.
  static constexpr int kPatienceMs = 1000;

  TrayHostTracker(QDBusConnection bus, std::function<bool()> xembedProbe,
                  int patienceMs = kPatienceMs);

  Host Current() const;
  bool XEmbed() const { return xembed_; }
  const QDBusConnection& Bus() const { return bus_; }
  // The unique name of the watcher that has a host, and how many times the
  // watcher's name has gained an owner: each gain is a new appearance, on a
  // new connection or the same one.
  const QString& WatcherName() const { return owner_; }
  int Appearance() const { return appearance_; }
  // An XEmbed tray may have come or gone.
  void XEmbedMayHaveChanged();

 Q_SIGNALS:
  void Changed();

 private Q_SLOTS:
  void HostRegistered();
  void BusClosed();

 private:
  void OwnerIs(const QString& owner);
  void Ask();
  void Settle();

  QDBusConnection bus_;
  std::function<bool()> xembedProbe_;
  QTimer coalesce_;
  QTimer patience_;
  bool busUp_ = false;
  bool answered_ = false;
  bool hostRegistered_ = false;
  bool xembed_ = false;
  QString owner_;
  int appearance_ = 0;
  int asking_ = 0;  // the appearance a question in flight is about; 0: none
  bool askAgain_ = false;
  Host reported_ = Host::Unknown;
  int reportedAppearance_ = 0;
};

}  // namespace tarmolin::qt
