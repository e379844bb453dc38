// The real Win32 backend as the long-run and fault tests drive it: the
// platform with its icon files watched, the real shell with its answers
// counted, a private temporary folder, what the process holds, and what a
// tick leaves behind.
#pragma once

#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <gtest/gtest.h>
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "icon/ico.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "tests/core/watched_platform.h"
#include "tests/win32/gui_counts.h"
#include "tray/frm_main.h"

namespace tarmolin::win32::test {

// Win32Platform itself, watched (tests/core/watched_platform.h). Nothing
// closes the program unless a test means it to: one that does sets atEnd,
// which runs where the process ends, and the process then ends with status
// 0; otherwise ending is a fault and the exit code fails the test.
class WatchedPlatform final : public tarmolin::test::WatchedPlatform<Win32Platform> {
 public:
  std::function<void()> atEnd;
  WatchedPlatform() {
    endProcess = [this] {
      if (atEnd) {
        atEnd();
        std::fflush(stdout);
        std::fflush(stderr);
        ExitProcess(0);
      }
      std::fprintf(stderr, "FAIL: the program unloaded itself\n");
      std::fflush(stderr);
      ExitProcess(3);
    };
  }
};

// The real shell (Shell_NotifyIconA through Win32NotifyArea), with its
// answers counted per operation and the last record kept. Nothing grows.
class CountingShell final : public NotifyArea {
 public:
  Win32NotifyArea real;
  long ok[3] = {}, failed[3] = {};
  TrayData last{};

  bool Notify(std::uint32_t op, const TrayData& d) override {
    const bool done = real.Notify(op, d);
    if (op < 3) ++(done ? ok : failed)[op];
    last = d;
    return done;
  }
};

// A temporary folder of the test's own, made the process's %TMP% and
// %TEMP% so that the backend's own GetTempPathW finds it; removed with
// whatever is left in it.
class PrivateTemp {
 public:
  explicit PrivateTemp(const std::string& name) {
    wchar_t base[MAX_PATH + 2];
    GetTempPathW(MAX_PATH + 1, base);
    dir_ = std::wstring(base) + L"tarmolin-" + Widen(name) + L"-" +
           std::to_wstring(GetCurrentProcessId());
    Empty();
    CreateDirectoryW(dir_.c_str(), nullptr);
    for (const wchar_t* var : {L"TMP", L"TEMP"}) {
      wchar_t old[MAX_PATH + 2] = {};
      saved_.emplace_back(var, GetEnvironmentVariableW(var, old, MAX_PATH + 1)
                                   ? std::wstring(old)
                                   : std::wstring());
      SetEnvironmentVariableW(var, dir_.c_str());
    }
  }
  ~PrivateTemp() {
    for (const auto& [var, value] : saved_)
      SetEnvironmentVariableW(var.c_str(), value.empty() ? nullptr : value.c_str());
    Remove();
  }
  // Removes the folder with what is in it; for a process about to end.
  void Remove() const {
    Empty();
    RemoveDirectoryW(dir_.c_str());
  }
  PrivateTemp(const PrivateTemp&) = delete;
  PrivateTemp& operator=(const PrivateTemp&) = delete;

  std::string Dir() const { return Narrow(dir_); }
  // Names of the entries in the folder, "." and ".." left out.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((dir_ + L"\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
      const std::wstring n = f.cFileName;
      if (n != L"." && n != L"..") out.push_back(Narrow(n));
    } while (FindNextFileW(h, &f));
    FindClose(h);
    return out;
  }

 private:
  void Empty() const {
    for (const std::string& n : Entries())
      DeleteFileW((dir_ + L"\\" + Widen(n)).c_str());
  }
  std::wstring dir_;
  std::vector<std::pair<std::wstring, std::wstring>> saved_;
};

struct Memory {
  // Private bytes and working set. Wine reports the working set (the Unix
  // process's resident memory) but no private bytes; there the private
  // figure is the Unix process's anonymous resident memory, read from
  // /proc through drive Z:, which also holds what Wine's own GDI and USER
  // code allocates on its Unix side.
  std::uint64_t privateBytes = 0, workingSet = 0;
  // Bytes in use in the process's Windows heaps: the program's own
  // allocations, to the byte.
  std::uint64_t heapInUse = 0;
};

// A "Name:   123 kB" line of /proc/self/status, in bytes; 0 without /proc.
inline std::uint64_t UnixStatusBytes(const char* name) {
  HANDLE h = CreateFileW(L"Z:\\proc\\self\\status", GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::string text;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
  CloseHandle(h);
  const std::string key = std::string("\n") + name + ":";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return 0;
  return std::strtoull(text.c_str() + at + key.size(), nullptr, 10) * 1024;
}

inline Memory MeasureMemory() {
  Memory m;
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  if (GetProcessMemoryInfo(GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                           sizeof pmc)) {
    m.privateBytes = pmc.PrivateUsage;
    m.workingSet = pmc.WorkingSetSize;
  }
  if (m.privateBytes == 0) m.privateBytes = UnixStatusBytes("RssAnon");
  std::vector<HANDLE> heaps(64);
  DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  if (n > heaps.size()) {
    heaps.resize(n);
    n = GetProcessHeaps(n, heaps.data());
  }
  heaps.resize(std::min<std::size_t>(n, heaps.size()));
  for (HANDLE heap : heaps) {
    if (!HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY e{};
    while (HeapWalk(heap, &e))
      if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) m.heapInUse += e.cbData;
    HeapUnlock(heap);
  }
  return m;
}

struct Objects {
  long gdi = 0;      // GDI objects
  long icons = 0;    // icons (all USER objects where the system counts them)
  long windows = 0;  // windows of this process
  long menus = 0;
};

// Windows and menus are found like icons and GDI objects in gui_counts:
// every handle slot is probed, a zero high word matching whatever sits there.
inline Objects CountObjects() {
  const GuiCounts gui = CountGuiObjects();
  Objects o;
  o.gdi = gui.gdi;
  o.icons = gui.user;
  const DWORD self = GetCurrentProcessId();
  for (std::uintptr_t slot = 0x20; slot <= 0xFFFE; slot += 2) {
    const auto h = reinterpret_cast<HWND>(slot);
    DWORD pid = 0;
    if (IsWindow(h) && GetWindowThreadProcessId(h, &pid) && pid == self)
      ++o.windows;
    if (IsMenu(reinterpret_cast<HMENU>(slot))) ++o.menus;
  }
  return o;
}

// Nothing kept over many ticks, menus or windows: a couple of GDI objects
// and icons may be in flight (the current icon, a surface being swapped);
// no window and no menu is.
inline void ExpectNoObjectsKept(const Objects& from, const Objects& to) {
  EXPECT_LE(to.gdi - from.gdi, 2) << "GDI objects";
  EXPECT_LE(to.icons - from.icons, 2) << "icons";
  EXPECT_LE(to.windows - from.windows, 0) << "windows";
  EXPECT_LE(to.menus - from.menus, 0) << "menus";
}

// Seconds since some fixed point, for the figures printed (never asserted).
inline double Seconds() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// --- What a tick leaves behind -------------------------------------------------

// The icon head as shipped, read without the backend's own file code.
inline std::vector<std::uint8_t> ShippedHead() {
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path(exe, n);
  path.resize(path.find_last_of(L'\\') + 1);
  path += L"h.dat";
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::vector<std::uint8_t> bytes(4096);
  DWORD got = 0;
  ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(h);
  bytes.resize(got);
  return bytes;
}

// The icon's 16 colours: the digits are dark green up to 60, magenta above
// 60 and dark red from 90 on, on light grey paper. Palette index, and the
// colour as 0xRRGGBB.
inline int DigitIndex(long count) { return count >= 90 ? 1 : count > 60 ? 13 : 2; }
inline std::uint32_t DigitRgb(long count) {
  return count >= 90 ? 0x800000 : count > 60 ? 0xFF00FF : 0x008000;
}
inline constexpr int kPaperIndex = 7;
inline constexpr std::uint32_t kPaperRgb = 0xC0C0C0;

// pichook's top-left 32 x 32 pixels, top row first.
inline std::vector<Colour> PichookPicture(const MainWindow& window,
                                          const Platform& platform) {
  std::vector<Colour> px;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      px.push_back(window.PichookPoint(x * platform.TwipsPerPixelX(),
                                       y * platform.TwipsPerPixelY()));
  return px;
}

// What the tick draws on its way to `count`: the count before it, on a
// window of its own.
inline std::vector<Colour> ReferencePicture(Platform& platform, long count) {
  Win32MainWindow w{platform, kFrmMain, nullptr};
  const long shown = count - 1;
  w.SetBackColor(kWhite);
  w.Cls();
  w.PSet(0, 0, kWhite);
  w.SetFontSize(shown > 99 ? 16 : 20);
  w.SetFontBold(true);
  w.Print(shown == 0 ? std::string("<1") : std::to_string(shown));
  w.CopyImageToPichook();
  return PichookPicture(w, platform);
}

// A picture as rows of '#' (ink) and '.' (paper), for readable failures.
inline std::string Art(const std::vector<Colour>& px) {
  std::string out = "\n";
  for (std::size_t i = 0; i < px.size(); ++i) {
    out += px[i] == kWhite ? '.' : '#';
    if (i % 32 == 31) out += '\n';
  }
  return out;
}

// The picture of an icon handle at the icon's own (square) size, 0xRRGGBB,
// top row first; empty when the handle is no icon.
inline std::vector<std::uint32_t> IconPixels(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAP bm{};
  const int n = info.hbmColor && GetObjectW(info.hbmColor, sizeof bm, &bm) ? bm.bmWidth : 0;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = n;
  bi.bmiHeader.biHeight = -n;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<std::uint32_t> px(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  HDC dc = GetDC(nullptr);
  const int rows = n > 0 ? GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(n), px.data(), &bi,
                                     DIB_RGB_COLORS)
                         : 0;
  ReleaseDC(nullptr, dc);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (n <= 0 || rows != n) return {};
  for (auto& p : px) p &= 0xFFFFFF;
  return px;
}

// Checks an icon file written on the way to `count` against the picture
// pichook holds now: the head byte for byte, the colour bitmap coded pixel
// by pixel, the mask all zero. Returns how many pixels are ink.
inline int ExpectIconFileMatchesPichook(const std::vector<std::uint8_t>& file,
                                        const MainWindow& window,
                                        const Platform& platform, long count) {
  EXPECT_EQ(file.size(), 766u);
  if (file.size() != 766u) return 0;
  const std::vector<std::uint8_t> head = ShippedHead();
  EXPECT_EQ(head.size(), 126u) << "h.dat beside the test?";
  EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin())) << "head";
  for (std::size_t i = 638; i < 766; ++i) EXPECT_EQ(file[i], 0) << "mask byte " << i;

  // Bottom row first, two pixels a byte, the left one in the high nibble,
  // sampled from pichook at whole twips-per-pixel steps.
  const double sx = RoundHalfEven(platform.TwipsPerPixelX());
  const double sy = RoundHalfEven(platform.TwipsPerPixelY());
  int ink = 0, wrong = 0;
  for (int row = 31; row >= 0; --row)
    for (int col = 0; col < 32; col += 2) {
      int nibble[2];
      for (int k = 0; k < 2; ++k) {
        const bool white = window.PichookPoint((col + k) * sx, row * sy) == kWhite;
        ink += !white;
        nibble[k] = white ? kPaperIndex : DigitIndex(count);
      }
      const std::size_t at = 126 + static_cast<std::size_t>(31 - row) * 16 + col / 2;
      const int expected = nibble[0] << 4 | nibble[1];
      if (file[at] != expected && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << col << "," << row << ": byte " << at << " is "
                      << int(file[at]) << ", expected " << expected;
    }
  EXPECT_EQ(wrong, 0) << "colour bytes that differ";
  return ink;
}

// What a user sees after the tick on its way to `count`: pichook shows the
// count before it, the icon file `written` codes pichook pixel by pixel,
// and the icon loaded from that file shows the count in its band's colour
// on grey. Returns how many pixels are ink.
inline int ExpectTickShowsCount(const Win32MainWindow& window, Platform& platform,
                                const std::vector<std::uint8_t>& written, long count) {
  const std::vector<Colour> shown = PichookPicture(window, platform);
  EXPECT_EQ(Art(shown), Art(ReferencePicture(platform, count)))
      << "pichook does not show " << count - 1;
  const int ink = ExpectIconFileMatchesPichook(written, window, platform, count);
  const std::vector<std::uint32_t> icon =
      IconPixels(reinterpret_cast<HICON>(window.FileIconHandle()));
  EXPECT_EQ(icon.size(), 32u * 32u) << "the icon from the file";
  if (icon.size() != 32u * 32u) return ink;
  int wrong = 0;
  for (int i = 0; i < 32 * 32; ++i) {
    const std::uint32_t expected = shown[i] == kWhite ? kPaperRgb : DigitRgb(count);
    if (icon[i] != expected && ++wrong <= 5)
      ADD_FAILURE() << "icon pixel " << i % 32 << "," << i / 32 << " is " << std::hex
                    << icon[i] << ", expected " << expected << std::dec;
  }
  EXPECT_EQ(wrong, 0) << "icon pixels that differ";
  return ink;
}

}  // namespace tarmolin::win32::test
