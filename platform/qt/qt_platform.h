// platform/qt/: the Qt 6 backend for Linux desktops. This header: the
// application services, the hidden main window and the notification area;
// qt_about.h windows built from form definitions, qt_status_notifier.h the
// StatusNotifierItem, qt_handles.h handles for Qt objects, qt_screen.h the
// DPI and what both windows share. Events go back up only through
// MainWindowEvents and FormEvents; qt_backend.cpp makes the objects and
// app/main.cpp wires them.
#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_files.h"
#include "platform/qt/qt_screen.h"
#include "platform/qt/qt_status_notifier.h"
#include "platform/window_def.h"

namespace tarmolin::qt {

class QtPlatform final : public Platform {
 public:
  double TwipsPerPixelX() const override;
  double TwipsPerPixelY() const override;
  std::string AppPath() const override;
  char PathSeparator() const override { return '/'; }
  std::string TempDirectory() override;
  bool PrepareTempDirectory(const std::string& dir,
                            std::string* error) override;
  FileFault TempFolderFault() const override { return folderFault_; }
  unsigned long ProcessId() const override;
  std::string ToShellText(std::string_view utf8) const override;
  void HideFromTaskList() override {}
  void DoEvents() override;
  [[noreturn]] void EndProcess() override;
  void Diagnostic(std::string_view line) override;
  void OpenUrl(Handle owner, const std::string& url) override;
  FileSystem& Files() override { return files_; }
  ~QtPlatform() override { RemoveRunFolder(); }

 private:
  // A fallback folder made for this run goes when the program ends.
  void RemoveRunFolder();

  PosixFiles files_;
  std::string runFolder_;
  std::set<std::string> refusalsSaid_;
  FileFault folderFault_ = FileFault::Missing;
};

// The picture surface that receives the tray's callback messages.
class Pichook final : public QWidget {
 public:
  explicit Pichook(QWidget* parent) : QWidget(parent) {}
  // The tray's mouse message number, as the X of a mouse move in pixels.
  std::function<void(int pixels)> onMouseMove;

 protected:
  bool event(QEvent* e) override;
};

// A tray callback message on its way to a window, as the shell posts it.
class TrayMessageEvent final : public QEvent {
 public:
  static QEvent::Type Kind();
  TrayMessageEvent(std::uint32_t message, std::uintptr_t wParam,
                   std::intptr_t lParam)
      : QEvent(Kind()), message(message), wParam(wParam), lParam(lParam) {}
  std::uint32_t message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

// The hidden main window. Never shown; its drawing surface is an image.
class QtMainWindow final : public QWidget, public MainWindow {
 public:
  // Starts with the design-time icon and the timer running.
  // Made from `def` at the screen's DPI.
  QtMainWindow(Platform& platform, const MainWindowDef& def);
  ~QtMainWindow() override;
  void SetEvents(MainWindowEvents* events) { events_ = events; }

  Handle hWnd() const override { return handle_; }
  Handle PichookHWnd() const override { return pichookHandle_; }
  void SetBackColor(Colour c) override { draw_.back = c; }
  void Cls() override;
  void PSet(double x, double y, Colour c) override;
  void SetFontSize(double points) override;
  void SetFontBold(bool bold) override;
  void Print(std::string_view utf8) override;
  void CopyImageToPichook() override;
  Colour PichookPoint(double x, double y) const override;
  bool LoadIconFile(const std::string& path, std::string* error) override;
  void SetIconPainter(IconPainter painter) override { painter_ = std::move(painter); }
  Handle IconHandle() const override { return iconHandle_; }
  void SetTimerEnabled(bool enabled) override;
  int PopupMenu(const std::vector<std::string>& items) override;

  const QImage& Surface() const { return surface_; }
  const QImage& PichookPicture() const { return picture_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  Dpi CurrentDpi() const;
  QPoint ToPixels(double x, double y) const;
  void ReplaceIcon(const QIcon& icon);

  Platform& platform_;
  MainWindowEvents* events_ = nullptr;
  Pichook* pichook_;
  Handle handle_;
  Handle pichookHandle_;
  QImage surface_;
  QImage picture_;
  QSize pichookSize_;
  DrawState draw_;
  Handle iconHandle_ = 0;
  IconPainter painter_;
  QTimer timer_;
};

// The notification area: a StatusNotifierItem of our own where the session
// bus has a tray host, else QSystemTrayIcon (XEmbed). What the tray host
// reports becomes the mouse message numbers the Windows shell would send,
// posted to the window that the record names.
class QtNotifyArea final : public QObject, public NotifyArea {
 public:
  QtNotifyArea();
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
  void TrayHostReport(TrayHostWatcher::State state, const QString& watcher);
  void AddItem(const TrayData& data);
  // False when the icon must wait for a host (Wayland without one).
  bool AddIcon(const TrayData& data);
  static void Merge(TrayData& into, const TrayData& data);
  bool IsOurTrayWidget(QObject* o) const;
  bool Exists() const { return icon_ || item_ || waiting_; }
  void Remove();

  QSystemTrayIcon* icon_ = nullptr;
  std::unique_ptr<StatusNotifierItem> item_;
  std::unique_ptr<TrayHostWatcher> hosts_;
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
