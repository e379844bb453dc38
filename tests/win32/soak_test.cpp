// A long run of the real Win32 backend in-process, the way a program that
// starts with the session and is never looked at again lives: the minute
// tick, called directly, over and over. Memory and handles must stay flat
// and the last icon must be exactly the count it shows.
#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "platform/win32/win32_about.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "tests/win32/live_backend.h"
#include "tray/frm_main.h"

namespace tarmolin::win32 {
namespace {

using test::CountObjects;
using test::MeasureMemory;

// TARMOLIN_SOAK_TICKS sets the length (ticks, Form_Load's own included);
// the default is short enough for every test run.
long SoakTicks() {
  long ticks = 3000;
  if (const char* env = std::getenv("TARMOLIN_SOAK_TICKS"))
    if (std::atol(env) > 0) ticks = std::atol(env);
  return ticks;
}

// The icon head as shipped, read without the backend's own file code.
std::vector<std::uint8_t> ShippedHead() {
  wchar_t exe[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring path(exe, n);
  path.resize(path.find_last_of(L'\\') + 1);
  path += L"h.dat";
  std::vector<std::uint8_t> bytes(4096);
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  DWORD got = 0;
  if (h == INVALID_HANDLE_VALUE) return {};
  ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(h);
  bytes.resize(got);
  return bytes;
}

// Palette index of the digits for a count, as the icon's 16 colours have
// it: dark green up to 60, magenta above 60, dark red from 90 on. The
// paper is light grey, index 7.
int DigitIndex(long count) {
  if (count >= 90) return 1;
  if (count > 60) return 13;
  return 2;
}
constexpr int kPaperIndex = 7;

// The real window, platform and shell under the shared core, with the
// program's own minute timer off: the test's ticks are the only ones.
struct Rig {
  test::PrivateTemp temp{"soak"};
  test::WatchedPlatform platform;
  test::CountingShell shell;
  Win32MainWindow window{platform, IconFromIcoBytes(kWaitIco, kWaitIco_size, 32)};
  int aboutShown = 0;
  FrmMain frm{platform, shell, window, [this] { ++aboutShown; }};
  Rig() {
    window.SetEvents(&frm);
    window.SetTimerEnabled(false);
  }
  ~Rig() {
    // Take the icon out of the shell again; the core would only do it on
    // its way to ending the process.
    TrayData d = frm.TrayRecord();
    shell.Shell_NotifyIcon(kNimDelete, d);
  }
};

// A picture as rows of '#' (ink) and '.' (paper), for readable failures.
std::string Art(const std::vector<Colour>& px) {
  std::string out = "\n";
  for (std::size_t i = 0; i < px.size(); ++i) {
    out += px[i] == kWhite ? '.' : '#';
    if (i % 32 == 31) out += '\n';
  }
  return out;
}

// What the tick draws for the count shown before `count` was reached.
std::vector<Colour> Reference(Platform& platform, long count) {
  Win32MainWindow w{platform, nullptr};
  const long shown = count - 1;
  w.SetBackColor(kWhite);
  w.Cls();
  w.PSet(0, 0, kWhite);
  w.SetFontSize(shown > 99 ? 16 : 20);
  w.SetFontBold(true);
  w.Print(shown == 0 ? std::string("<1") : std::to_string(shown));
  w.CopyImageToPichook();
  std::vector<Colour> px;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      px.push_back(w.PichookPoint(x * platform.TwipsPerPixelX(),
                                  y * platform.TwipsPerPixelY()));
  return px;
}

// The 32 x 32 picture of an icon handle, 0xRRGGBB, top row first.
std::vector<std::uint32_t> IconPixels(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 32;
  bi.bmiHeader.biHeight = -32;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  std::vector<std::uint32_t> px(32 * 32);
  HDC dc = GetDC(nullptr);
  const int rows = GetDIBits(dc, info.hbmColor, 0, 32, px.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (rows != 32) return {};
  for (auto& p : px) p &= 0xFFFFFF;
  return px;
}

// Checks the last icon file against the picture pichook holds now; returns
// how many pixels are ink.
int ExpectIconFileMatchesPichook(const std::vector<std::uint8_t>& file,
                                 const Win32MainWindow& window,
                                 const Platform& platform, long count) {
  EXPECT_EQ(file.size(), 766u);
  if (file.size() != 766u) return 0;
  const std::vector<std::uint8_t> head = ShippedHead();
  EXPECT_EQ(head.size(), 126u) << "h.dat beside the test?";
  EXPECT_TRUE(std::equal(head.begin(), head.end(), file.begin())) << "head";
  for (std::size_t i = 638; i < 766; ++i)
    EXPECT_EQ(file[i], 0) << "mask byte " << i;

  // The colour bitmap: bottom row first, two pixels a byte, the left one in
  // the high nibble, sampled from pichook at whole twips-per-pixel steps.
  const double sx = RoundHalfEven(platform.TwipsPerPixelX());
  const double sy = RoundHalfEven(platform.TwipsPerPixelY());
  const int digit = DigitIndex(count);
  int ink = 0, wrong = 0;
  for (int row = 31; row >= 0; --row)
    for (int col = 0; col < 32; col += 2) {
      int nib[2];
      for (int k = 0; k < 2; ++k) {
        const bool white = window.PichookPoint((col + k) * sx, row * sy) == kWhite;
        ink += !white;
        nib[k] = white ? kPaperIndex : digit;
      }
      const std::size_t at = 126 + static_cast<std::size_t>(31 - row) * 16 + col / 2;
      const int expected = nib[0] << 4 | nib[1];
      if (file[at] != expected && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << col << "," << row << ": byte " << at << " is "
                      << int(file[at]) << ", expected " << expected;
    }
  EXPECT_EQ(wrong, 0);
  return ink;
}

TEST(Soak, LongRunStaysFlatAndEndsWithTheRightCountAndIcon) {
  const long ticks = SoakTicks();
  const long warm = std::max(1L, ticks / 10);
  Rig rig;

  rig.frm.Form_Load();  // tick 1
  test::Memory memWarm;
  test::Objects objWarm;
  double started = 0;
  auto atWarm = [&] {
    memWarm = MeasureMemory();
    objWarm = CountObjects();
    started = test::Seconds();
  };
  if (warm == 1) atWarm();
  for (long t = 2; t <= ticks; ++t) {
    rig.frm.Timer1_Timer();
    if (t == warm) atWarm();
  }
  const double perTickMs =
      ticks > warm ? (test::Seconds() - started) * 1000.0 / (ticks - warm) : 0;
  const test::Memory memEnd = MeasureMemory();
  const test::Objects objEnd = CountObjects();

  std::printf(
      "soak: %ld ticks, %.3f ms a tick (1,000,000 ticks: about %.0f min); "
      "after %ld -> end: private %" PRIu64 " -> %" PRIu64 " KiB, working set %" PRIu64
      " -> %" PRIu64 " KiB, heaps in use %" PRIu64 " -> %" PRIu64
      " KiB; GDI objects %ld -> %ld, icons %ld -> %ld, windows %ld -> %ld, "
      "menus %ld -> %ld\n",
      ticks, perTickMs, perTickMs * 1e6 / 60000.0, warm, memWarm.privateBytes / 1024,
      memEnd.privateBytes / 1024, memWarm.workingSet / 1024, memEnd.workingSet / 1024,
      memWarm.heapInUse / 1024, memEnd.heapInUse / 1024, objWarm.gdi, objEnd.gdi,
      objWarm.icons, objEnd.icons, objWarm.windows, objEnd.windows, objWarm.menus,
      objEnd.menus);
  std::fflush(stdout);

  // The count: plain digits, exactly one a tick.
  EXPECT_EQ(rig.frm.Tag(), std::to_string(ticks));
  // Every tick wrote one icon and handed it to the shell, which took it;
  // the icon was added once and never lost.
  EXPECT_EQ(rig.platform.writes, ticks);
  EXPECT_EQ(rig.shell.ok[kNimAdd], 1);
  EXPECT_EQ(rig.shell.ok[kNimModify], ticks);
  EXPECT_EQ(rig.shell.failed[kNimAdd] + rig.shell.failed[kNimModify], 0);
  EXPECT_EQ(rig.shell.last.hIcon, rig.window.IconHandle());
  EXPECT_TRUE(rig.platform.diagnostics.empty()) << rig.platform.diagnostics.front();
  EXPECT_TRUE(rig.temp.Entries().empty()) << rig.temp.Entries().front();

  // Flat: one tick's worth of anything kept would show thousands of times
  // over here.
  EXPECT_LE(objEnd.gdi - objWarm.gdi, 2) << "GDI objects";
  EXPECT_LE(objEnd.icons - objWarm.icons, 2) << "icons";
  EXPECT_LE(objEnd.windows - objWarm.windows, 0) << "windows";
  EXPECT_LE(objEnd.menus - objWarm.menus, 0) << "menus";
  const auto grew = [](std::uint64_t from, std::uint64_t to) {
    return to > from ? static_cast<long long>((to - from) / 1024) : 0LL;
  };
  EXPECT_LE(grew(memWarm.heapInUse, memEnd.heapInUse), 64) << "KiB more in the heaps";
  EXPECT_LE(grew(memWarm.privateBytes, memEnd.privateBytes), 1024) << "KiB private";
  EXPECT_LE(grew(memWarm.workingSet, memEnd.workingSet), 1024) << "KiB working set";

  // The last icon file is what pichook shows, coded pixel by pixel ...
  const int ink = ExpectIconFileMatchesPichook(rig.platform.lastWritten, rig.window,
                                               rig.platform, ticks);
  EXPECT_GT(ink, 30);
  // ... pichook shows the count before the last ...
  std::vector<Colour> shown;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      shown.push_back(rig.window.PichookPoint(x * rig.platform.TwipsPerPixelX(),
                                              y * rig.platform.TwipsPerPixelY()));
  EXPECT_EQ(Art(shown), Art(Reference(rig.platform, ticks)))
      << "pichook does not show " << ticks - 1;
  // ... and the icon the shell got has it in the band's colour on grey.
  const std::vector<std::uint32_t> icon =
      IconPixels(reinterpret_cast<HICON>(rig.window.IconHandle()));
  ASSERT_EQ(icon.size(), 32u * 32u);
  const std::uint32_t inkRgb = ticks >= 90 ? 0x800000 : ticks > 60 ? 0xFF00FF : 0x008000;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      ASSERT_EQ(icon[y * 32 + x], shown[y * 32 + x] == kWhite ? 0xC0C0C0u : inkRgb)
          << x << "," << y;
}

}  // namespace
}  // namespace tarmolin::win32
