// One small owner per kind of Win32 handle the backend holds: each releases
// its handle the one right way when it goes, so no path (an early return, a
// failed step) can leak one. Release comes first and the owner forgets the
// handle afterwards, so a window being destroyed is still known to its own
// messages meanwhile.
#pragma once

#include <cstddef>

#include "platform/win32/win32_sys.h"

namespace tarmolin::win32 {

template <typename H, void (*Release)(H)>
class Owned {
 public:
  Owned() = default;
  Owned(std::nullptr_t) {}  // NOLINT: "no handle" reads as nullptr
  explicit Owned(H h) : h_(h) {}
  ~Owned() { reset(); }
  Owned(Owned&& o) noexcept : h_(o.release()) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  H get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  // Gives the handle up without releasing it.
  H release() {
    H h = h_;
    h_ = nullptr;
    return h;
  }
  void reset(H h = nullptr) {
    if (h_ && h_ != h) Release(h_);
    h_ = h;
  }

 private:
  H h_ = nullptr;
};

namespace release {
template <typename H>
inline void GdiObject(H h) { DeleteObject(h); }
inline void MemoryDc(HDC h) { DeleteDC(h); }
inline void Icon(HICON h) { DestroyIcon(h); }
inline void Menu(HMENU h) { DestroyMenu(h); }
inline void Window(HWND h) { DestroyWindow(h); }
}  // namespace release

// Fonts, brushes, bitmaps.
template <typename H>
using GdiObject = Owned<H, &release::GdiObject<H>>;
// A DC from CreateCompatibleDC.
using MemoryDc = Owned<HDC, &release::MemoryDc>;
using Icon = Owned<HICON, &release::Icon>;
using Menu = Owned<HMENU, &release::Menu>;
// A top-level window; its children go with it.
using Window = Owned<HWND, &release::Window>;

// A file handle, whose "none" is INVALID_HANDLE_VALUE.
class File {
 public:
  explicit File(HANDLE h) : h_(h) {}
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }
  // Closes now; false when the close itself failed (a write may only show
  // its failure here).
  bool Close() {
    if (h_ == INVALID_HANDLE_VALUE) return true;
    const bool ok = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

// A window's DC (or the screen's, for a null window) from GetDC.
class WindowDc {
 public:
  explicit WindowDc(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~WindowDc() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// An object selected into a DC for a while; the previous one is selected
// again at the end. Outlives nothing it selected: declare it after them.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object)
      : dc_(dc), old_(dc && object ? SelectObject(dc, object) : nullptr) {}
  ~Selected() {
    if (old_) SelectObject(dc_, old_);
  }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace tarmolin::win32
