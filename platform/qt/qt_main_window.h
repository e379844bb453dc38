// The hidden main window of the Qt backend: its drawing surface, the
// picture surface pichook that receives the tray's callback messages, its
// icon, its timer and its popup menu.
#pragma once

#include <QEvent>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "platform/platform.h"
#include "platform/qt/qt_screen.h"
#include "platform/window_def.h"

namespace tarmolin::qt {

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

  const QImage& PichookPicture() const { return picture_; }

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  Dpi CurrentDpi() const;
  QPoint ToPixels(double x, double y) const;
  QSize PictureSize() const;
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

}  // namespace tarmolin::qt
