#include "tests/win32/gui_counts.h"

#include <cstdint>

namespace tarmolin::win32::test {

namespace {

long ProbeGdi() {
  long n = 0;
  for (std::uintptr_t slot = 1; slot <= 0xFFFF; ++slot)
    if (GetObjectType(reinterpret_cast<HGDIOBJ>(slot)) != 0) ++n;
  return n;
}

// Icons are the USER objects the program makes and destroys over and over;
// windows and menus it makes once.
long ProbeIcons() {
  long n = 0;
  for (std::uintptr_t slot = 0x20; slot <= 0xFFFE; slot += 2) {
    ICONINFO info{};
    if (GetIconInfo(reinterpret_cast<HICON>(slot), &info)) {
      ++n;
      if (info.hbmColor) DeleteObject(info.hbmColor);
      if (info.hbmMask) DeleteObject(info.hbmMask);
    }
  }
  return n;
}

}  // namespace

GuiCounts CountGuiObjects() {
  GdiFlush();
  GuiCounts c;
  c.gdi = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS));
  c.user = static_cast<long>(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS));
  if (c.gdi == 0 && c.user == 0) {
    c.gdi = ProbeGdi();
    c.user = ProbeIcons();
  }
  return c;
}

}  // namespace tarmolin::win32::test
