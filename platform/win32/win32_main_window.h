// The hidden main window frmMain with its picture surface pichook.
#pragma once

#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/window_def.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_scoped.h"

namespace tarmolin::win32 {

inline constexpr const wchar_t* kMainClass = L"TarmolinMain";
inline constexpr const wchar_t* kPichookClass = L"TarmolinPichook";
inline constexpr UINT_PTR kTimerId = 1;

// A bitmap that a memory DC holds selected, with direct access to its
// 32-bit pixels.
class Surface {
 public:
  bool Create(int width, int height, COLORREF fill);
  HDC Dc() const { return dc_.get(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // 0xBBGGRR of a pixel inside the surface.
  COLORREF Pixel(int x, int y) const;
  // Sets a pixel inside the surface in the bits themselves; GDI's pending
  // drawing must have been flushed first.
  void Put(int x, int y, COLORREF c);
  void Fill(COLORREF c);

 private:
  // In this order, so that the bitmap is selected out before the DC and
  // then the bitmap go.
  GdiObject<HBITMAP> bitmap_;
  MemoryDc dc_;
  std::optional<Selected> selected_;
  std::uint32_t* bits_ = nullptr;
  int width_ = 0, height_ = 0;
};

class Win32MainWindow final : public MainWindow {
 public:
  // Made from `def` at the system's DPI, with the timer running;
  // designIcon (may be empty) is the window's first icon. A window or
  // surface that cannot be made leaves StartFailure() saying which.
  Win32MainWindow(Platform& platform, const MainWindowDef& def, Icon designIcon);
  ~Win32MainWindow() override;
  Win32MainWindow(const Win32MainWindow&) = delete;
  Win32MainWindow& operator=(const Win32MainWindow&) = delete;

  // Where the window's events go; until set, they are dropped.
  void SetEvents(MainWindowEvents* events) { events_ = events; }

  Handle hWnd() const override { return reinterpret_cast<Handle>(hwnd_.get()); }
  Handle PichookHWnd() const override {
    return reinterpret_cast<Handle>(pichook_);
  }
  void SetBackColor(Colour c) override { draw_.back = c; }
  void Cls() override;
  void PSet(double x, double y, Colour c) override;
  void SetFontSize(double points) override;
  void SetFontBold(bool bold) override;
  void Print(std::string_view utf8) override;
  void CopyImageToPichook() override;
  Colour PichookPoint(double x, double y) const override;
  bool LoadIconFile(const std::string& path, std::string* error) override;
  void SetIconPainter(IconPainter painter) override { nextPainter_ = std::move(painter); }
  // The tray's icon: drawn at the small-icon size of the taskbar's DPI, or
  // the file's own where that is 32 px.
  Handle IconHandle() const override {
    return reinterpret_cast<Handle>(trayIcon_ ? trayIcon_.get() : icon_.get());
  }
  // The icon loaded from the last file, 32 x 32.
  Handle FileIconHandle() const { return reinterpret_cast<Handle>(icon_.get()); }
  // The size the tray's icon was made at.
  int TrayIconSize() const { return trayIcon_ ? trayIconSize_ : 32; }
  void SetTimerEnabled(bool enabled) override;
  int PopupMenu(const std::vector<std::string>& items) override;

  // "" when the window and its surfaces were made.
  const std::string& StartFailure() const { return failure_; }
  const Surface& DrawingSurface() const { return surface_; }
  const Surface& PichookPicture() const { return picture_; }

 private:
  static LRESULT CALLBACK MainProc(HWND, UINT, WPARAM, LPARAM);
  static LRESULT CALLBACK PichookProc(HWND, UINT, WPARAM, LPARAM);
  LRESULT OnMain(UINT msg, WPARAM wParam, LPARAM lParam);
  POINT ToPixels(double x, double y) const;
  // Draws the tray's icon again if the small-icon size has changed; true
  // when it did.
  bool RemakeTrayIcon();

  Platform& platform_;
  MainWindowDef def_;
  Dpi dpi_;
  MainWindowEvents* events_ = nullptr;
  std::string failure_;
  Window hwnd_;
  HWND pichook_ = nullptr;  // a child: goes with hwnd_
  UINT taskbarCreated_ = 0;
  Surface surface_;
  Surface picture_;
  DrawState draw_;
  Icon icon_;  // the design-time icon, then each loaded file's
  IconPainter nextPainter_;  // for the next file loaded
  IconPainter painter_;      // the loaded file's count at other sizes
  Icon trayIcon_;
  int trayIconSize_ = 32;
};

// The small-icon size at the taskbar's DPI now (SM_CXSMICON).
int SmallIconSize();
// An icon of size x size pixels drawn by the painter; empty on failure.
Icon PaintedIcon(const IconPainter& painter, int size);

}  // namespace tarmolin::win32
