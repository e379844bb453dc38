#include "platform/win32/win32_main_window.h"

#include <cmath>
#include <string>
#include <utility>

#include "data/embedded.h"
#include "icon/count_art.h"
#include "platform/twips.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window.h"

namespace tarmolin::win32 {

// --- Surface ----------------------------------------------------------------

bool Surface::Create(int width, int height, COLORREF fill) {
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // top-down: row y at y * width
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  selected_.reset();
  dc_.reset(CreateCompatibleDC(nullptr));
  bitmap_.reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dc_ || !bitmap_ || !bits) return false;
  selected_.emplace(dc_.get(), bitmap_.get());
  bits_ = static_cast<std::uint32_t*>(bits);
  width_ = width;
  height_ = height;
  Fill(fill);
  return true;
}

void Surface::Fill(COLORREF c) {
  if (!bits_) return;
  const GdiObject<HBRUSH> brush(CreateSolidBrush(c));
  const RECT all{0, 0, width_, height_};
  if (brush) FillRect(dc_.get(), &all, brush.get());
}

COLORREF Surface::Pixel(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_)
    return CLR_INVALID;
  GdiFlush();  // GDI may still hold drawing back from the bits
  const std::uint32_t v = bits_[static_cast<std::size_t>(y) * width_ + x];
  // The DIB stores 0x00RRGGBB; colours here are 0xBBGGRR.
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

void Surface::Put(int x, int y, COLORREF c) {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  bits_[static_cast<std::size_t>(y) * width_ + x] =
      (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
      (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// --- Win32MainWindow --------------------------------------------------------

Win32MainWindow::Win32MainWindow(Platform& platform, const MainWindowDef& def,
                                 Icon designIcon)
    : platform_(platform), def_(def), dpi_(ScreenDpi()), icon_(std::move(designIcon)) {
  RegisterOnce(kMainClass, MainProc);
  RegisterOnce(kPichookClass, PichookProc);
  const auto px = [this](double twips) { return TwipsToPixels(twips, dpi_.x); };
  const auto py = [this](double twips) { return TwipsToPixels(twips, dpi_.y); };

  // A top-level window, never shown, so that broadcasts such as
  // "TaskbarCreated" reach it; a tool window keeps it out of Alt+Tab.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
  const DWORD exStyle = WS_EX_TOOLWINDOW;
  const int clientW = px(def_.width);
  const int clientH = py(def_.height);
  RECT r{0, 0, clientW, clientH};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  hwnd_.reset(CreateWindowExW(exStyle, kMainClass,
                              Widen(def_.title).c_str(), style,
                              px(def_.left), py(def_.top), r.right - r.left,
                              r.bottom - r.top, nullptr, nullptr, Instance(), this));
  if (!hwnd_) {
    failure_ = "the main window: " + ErrorText(GetLastError());
    return;
  }

  const int picW = px(def_.pichookWidth);
  const int picH = py(def_.pichookHeight);
  pichook_ = CreateWindowExW(
      0, kPichookClass, L"", WS_CHILD | WS_VISIBLE,
      px(def_.pichookLeft), py(def_.pichookTop), picW, picH, hwnd_.get(),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(1)), Instance(), this);
  if (!pichook_) {
    failure_ = "the picture window pichook: " + ErrorText(GetLastError());
    return;
  }

  // Until the first tick both surfaces show the form's own colour.
  if (!surface_.Create(clientW, clientH, GetSysColor(COLOR_BTNFACE)) ||
      !picture_.Create(picW, picH, GetSysColor(COLOR_BTNFACE))) {
    failure_ = "the drawing surfaces: " + ErrorText(GetLastError());
    return;
  }

  if (icon_) {
    SendMessageW(hwnd_.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
    SendMessageW(hwnd_.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_.get()));
  }
  taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");
  SetTimerEnabled(true);
}

Win32MainWindow::~Win32MainWindow() {
  // Destroyed here, while every member its messages may touch is alive.
  if (hwnd_) KillTimer(hwnd_.get(), kTimerId);
  hwnd_.reset();
}

LRESULT CALLBACK Win32MainWindow::MainProc(HWND hwnd, UINT msg, WPARAM wParam,
                                           LPARAM lParam) {
  auto* self = Attached<Win32MainWindow>(hwnd, msg, lParam);
  if (self && self->hwnd_.get() == hwnd) return self->OnMain(msg, wParam, lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT Win32MainWindow::OnMain(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_TIMER:
      if (wParam == kTimerId && events_) events_->Timer1_Timer();
      return 0;
    case WM_CLOSE:
      // Closing is never refused; the unload ends the process.
      if (events_) events_->Unload();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wParam && events_) events_->Unload();
      return 0;
    case WM_DPICHANGED:
    case WM_DISPLAYCHANGE:
    case WM_SETTINGCHANGE:
      // The scaling may have changed, and the tray's icon size with it.
      if (RemakeTrayIcon() && events_) events_->IconRemade();
      return DefWindowProcW(hwnd_.get(), msg, wParam, lParam);
    default:
      break;
  }
  if (taskbarCreated_ != 0 && msg == taskbarCreated_) {
    // Explorer restarted, perhaps at another scaling: the icon has to be
    // registered again, at the new tray's size.
    RemakeTrayIcon();
    if (events_) events_->TaskbarCreated();
    return 0;
  }
  return DefWindowProcW(hwnd_.get(), msg, wParam, lParam);
}

LRESULT CALLBACK Win32MainWindow::PichookProc(HWND hwnd, UINT msg,
                                              WPARAM wParam, LPARAM lParam) {
  auto* self = Attached<Win32MainWindow>(hwnd, msg, lParam);
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_MOUSEMOVE:
      // The shell's tray callback: the mouse message's number arrives as
      // the X coordinate, handed on in twips like any mouse position.
      if (self->events_)
        self->events_->pichook_MouseMove(PixelsToTwips(LOWORD(lParam), self->dpi_.x));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      BitBlt(dc, 0, 0, self->picture_.Width(), self->picture_.Height(),
             self->picture_.Dc(), 0, 0, SRCCOPY);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers it all
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

POINT Win32MainWindow::ToPixels(double x, double y) const {
  return POINT{TwipsToPixels(x, dpi_.x), TwipsToPixels(y, dpi_.y)};
}

void Win32MainWindow::Cls() {
  surface_.Fill(draw_.back);
  draw_.x = draw_.y = 0;
}

void Win32MainWindow::PSet(double x, double y, Colour c) {
  const POINT p = ToPixels(x, y);
  if (surface_.Dc()) SetPixelV(surface_.Dc(), p.x, p.y, c);
  draw_.x = x;
  draw_.y = y;
}

void Win32MainWindow::SetFontSize(double points) { draw_.fontPoints = points; }

void Win32MainWindow::SetFontBold(bool bold) { draw_.fontBold = bold; }

void Win32MainWindow::Print(std::string_view text) {
  // The count's own glyphs, one picture pixel per surface pixel, ink only:
  // the same pixels as the Linux backend's and as every tray size's.
  const std::vector<std::uint8_t> art = DrawCount(text, kPrintedCountSize);
  const POINT at = ToPixels(draw_.x, draw_.y);
  GdiFlush();  // the bits are written directly, after GDI's own drawing
  for (int y = 0; y < kPrintedCountSize; ++y)
    for (int x = 0; x < kPrintedCountSize; ++x)
      if (art[static_cast<std::size_t>(y * kPrintedCountSize + x)])
        surface_.Put(at.x + x, at.y + y, RGB(0, 0, 0));
}

void Win32MainWindow::CopyImageToPichook() {
  if (!picture_.Dc() || !surface_.Dc()) return;
  BitBlt(picture_.Dc(), 0, 0, picture_.Width(), picture_.Height(),
         surface_.Dc(), 0, 0, SRCCOPY);
  GdiFlush();
  if (pichook_) InvalidateRect(pichook_, nullptr, FALSE);
}

Colour Win32MainWindow::PichookPoint(double x, double y) const {
  const POINT p = ToPixels(x, y);
  const COLORREF c = picture_.Pixel(p.x, p.y);
  return c == CLR_INVALID ? kOutsidePicture : static_cast<Colour>(c);
}

namespace {

// The taskbar's DPI now: its window's where the system can say, else the
// screen's. Read afresh each time: it changes with the user's scaling.
UINT TaskbarDpi() {
  using ForWindow = UINT(WINAPI*)(HWND);
  static const auto forWindow = UserCall<ForWindow>("GetDpiForWindow");
  if (HWND taskbar = forWindow ? FindWindowW(L"Shell_TrayWnd", nullptr) : nullptr)
    if (const UINT dpi = forWindow(taskbar)) return dpi;
  const WindowDc screen(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen.get(), LOGPIXELSX) : 0;
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

}  // namespace

int SmallIconSize() {
  using ForDpi = int(WINAPI*)(int, UINT);
  static const auto forDpi = UserCall<ForDpi>("GetSystemMetricsForDpi");
  const int size = forDpi ? forDpi(SM_CXSMICON, TaskbarDpi()) : GetSystemMetrics(SM_CXSMICON);
  return size > 0 ? size : 16;
}

Icon PaintedIcon(const IconPainter& painter, int size) {
  if (!painter || size <= 0) return {};
  const std::vector<Colour> px = painter(size);
  if (px.size() != static_cast<std::size_t>(size) * static_cast<std::size_t>(size)) return {};
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = size;
  bi.bmiHeader.biHeight = -size;  // top-down, as the painter gives the rows
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const GdiObject<HBITMAP> colour(
      CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!colour || !bits) return {};
  auto* out = static_cast<std::uint32_t*>(bits);
  for (std::size_t i = 0; i < px.size(); ++i) {
    // 0xBBGGRR -> the DIB's 0xAARRGGBB, fully opaque.
    const Colour c = px[i];
    out[i] = 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
  }
  GdiFlush();
  // An all-zero mask: every pixel is the colour bitmap's.
  const std::vector<std::uint8_t> zeros(static_cast<std::size_t>((size + 15) / 16 * 2 * size), 0);
  const GdiObject<HBITMAP> mask(CreateBitmap(size, size, 1, 1, zeros.data()));
  if (!mask) return {};
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmMask = mask.get();
  info.hbmColor = colour.get();
  return Icon(CreateIconIndirect(&info));  // copies both bitmaps
}

bool Win32MainWindow::LoadIconFile(const std::string& path, std::string* error) {
  Icon loaded(static_cast<HICON>(LoadImageW(
      nullptr, Widen(path).c_str(), IMAGE_ICON, 32, 32, LR_LOADFROMFILE)));
  if (!loaded) {
    if (error) *error = ErrorText(GetLastError());
    return false;
  }
  // The window shows the new icon before the old one goes; the shell keeps
  // its own copy of whatever it was given.
  SendMessageW(hwnd_.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(loaded.get()));
  SendMessageW(hwnd_.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(loaded.get()));
  icon_ = std::move(loaded);
  painter_ = nextPainter_;
  // The tray shows its icons at the small-icon size: drawn for that size,
  // never the 32-px picture shrunk or stretched by the shell.
  trayIcon_.reset();
  trayIconSize_ = SmallIconSize();
  if (trayIconSize_ != 32) trayIcon_ = PaintedIcon(painter_, trayIconSize_);
  return true;
}

bool Win32MainWindow::RemakeTrayIcon() {
  if (!painter_) return false;
  const int size = SmallIconSize();
  if (size == trayIconSize_) return false;
  trayIconSize_ = size;
  trayIcon_ = size == 32 ? Icon() : PaintedIcon(painter_, size);
  return true;
}

void Win32MainWindow::SetTimerEnabled(bool enabled) {
  if (!hwnd_) return;
  if (enabled)
    SetTimer(hwnd_.get(), kTimerId, static_cast<UINT>(def_.timerIntervalMs), nullptr);
  else
    KillTimer(hwnd_.get(), kTimerId);
}

int Win32MainWindow::PopupMenu(const std::vector<std::string>& items) {
  const Menu menu(CreatePopupMenu());
  if (!menu) return -1;
  for (std::size_t i = 0; i < items.size(); ++i)
    AppendMenuW(menu.get(), MF_STRING, i + 1, Widen(items[i]).c_str());
  POINT at{};
  GetCursorPos(&at);
  // Without the foreground the menu would not close when the user clicks
  // elsewhere; the WM_NULL afterwards lets a second click work at once.
  SetForegroundWindow(hwnd_.get());
  const int chosen = static_cast<int>(TrackPopupMenu(
      menu.get(), TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, 0, hwnd_.get(), nullptr));
  PostMessageW(hwnd_.get(), WM_NULL, 0, 0);
  return chosen - 1;  // 0 (nothing chosen) becomes -1
}

}  // namespace tarmolin::win32
