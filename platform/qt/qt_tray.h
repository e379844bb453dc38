// The notification area of the Qt backend.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/qt_status_notifier.h"
#include "platform/qt/qt_tray_host.h"

namespace tarmolin::qt {

// The notification area: a StatusNotifierItem of our own where the session
// bus has a tray host, else QSystemTrayIcon (XEmbed). What the tray host
// reports becomes the mouse message numbers the Windows shell would send,
// posted to the window that the record names.
class QtNotifyArea final : public QObject, public NotifyArea {
 public:
  explicit QtNotifyArea(QDBusConnection bus = QDBusConnection::sessionBus());
  ~QtNotifyArea() override;
  bool Notify(std::uint32_t op, const TrayData& data) override;
  void SetHostMenu(const std::vector<std::string>& items,
                   std::function<void(int)> chosen) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  // Called when a tray host appears and the icon must be added again (the
  // desktop's counterpart of "TaskbarCreated").
  void OnTrayCreated(std::function<void()> f) { onTrayCreated_ = std::move(f); }
  QSystemTrayIcon* Icon() const { return icon_; }
  const StatusNotifierItem* Item() const { return item_.get(); }
  // What the desktop offers; the no-tray notice follows it too.
  TrayHostTracker& Tracker() { return *tracker_; }
  // Runs the event loop, user input left queued, until the session bus has
  // said whether a StatusNotifierItem host is there, for `ms` at most. Made
  // before the program's first add, so that the icon goes up in its form
  // at once rather than after the first tick's drawing; past the bound the
  // icon simply waits for the answer, as it would anyway.
  void AwaitHostAnswer(int ms);

 private:
  void Post(int mouseMessage);
  void Apply(const TrayData& data);
  void OnActivated(QSystemTrayIcon::ActivationReason reason);
  void OnRequest(StatusNotifierItem::Request request);
  // The forms the icon takes: waiting for the bus's first answer, our
  // StatusNotifierItem, Qt's XEmbed icon, or none (Wayland without a host).
  enum class Form { Pending, Item, XEmbedIcon, Nothing };
  Form Wanted() const;
  void TrayHostChanged();
  void AddItem(const TrayData& data);
  // False when the icon must wait for a host (Wayland without one).
  bool AddIcon(const TrayData& data);
  static void Merge(TrayData& into, const TrayData& data);
  bool IsOurTrayWidget(QObject* o) const;
  bool Exists() const { return icon_ || item_ || waiting_; }
  void Remove();

  QSystemTrayIcon* icon_ = nullptr;
  std::unique_ptr<StatusNotifierItem> item_;
  std::unique_ptr<TrayHostTracker> tracker_;
  // An icon added before the bus said whether a tray host is there.
  bool waiting_ = false;
  TrayData waitingData_{};
  std::vector<std::string> menu_;
  std::function<void(int)> menuChosen_;
  std::function<void()> onTrayCreated_;
  std::function<void()> answered_;  // while AwaitHostAnswer runs
  Handle hWnd_ = 0;
  std::uint32_t uID_ = 0;
  std::uint32_t callback_ = 0;
  // An add that found no tray it could use (Wayland without a host).
  bool waitingForHost_ = false;
  // Raw mouse events of the XEmbed icon are translated directly; the
  // activation signal is only used where there are none (StatusNotifierItem).
  // Since the latest activation that may be the first of a pair.
  QElapsedTimer sinceTrigger_;
};

}  // namespace tarmolin::qt
