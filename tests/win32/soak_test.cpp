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
#include "platform/win32/win32_icon.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_platform.h"
#include "tests/win32/live_backend.h"
#include "tray/frm_main.h"
#include "tests/core/frm_main_probe.h"

namespace tarmolin::win32 {
namespace {

using test::CountObjects;
using test::MeasureMemory;

// TARMOLIN_SOAK_TICKS sets the length (ticks, Form_Load's own included);
// the default is short enough for every test run.
long SoakTicks() {
  long ticks = 2000;
  if (const char* env = std::getenv("TARMOLIN_SOAK_TICKS"))
    if (std::atol(env) > 0) ticks = std::atol(env);
  return ticks;
}

// The real window, platform and shell under the shared core, with the
// program's own minute timer off: the test's ticks are the only ones.
struct Rig {
  test::PrivateTemp temp{"soak"};
  test::WatchedPlatform platform;
  test::CountingShell shell;
  Win32MainWindow window{platform, kFrmMain, IconFromIcoBytes(kWaitIco, kWaitIco_size, 32)};
  FrmMain frm{platform, shell, window, [] {}};
  Rig() {
    window.SetEvents(&frm);
    window.SetTimerEnabled(false);
  }
};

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
  EXPECT_EQ(FrmMainProbe::Tag(rig.frm), std::to_string(ticks));
  // Every tick wrote one icon and handed it to the shell, which took it;
  // the icon was added once and never lost.
  EXPECT_EQ(rig.platform.writes, ticks);
  EXPECT_EQ(rig.shell.ok[kNimAdd], 1);
  EXPECT_EQ(rig.shell.ok[kNimModify], ticks);
  EXPECT_EQ(rig.shell.failed[kNimAdd] + rig.shell.failed[kNimModify], 0);
  EXPECT_EQ(rig.shell.last.hIcon, rig.window.IconHandle());
  // Still there at the end, and taken out again (the core would do that
  // only on its way to ending the process).
  EXPECT_TRUE(rig.shell.real.Notify(kNimDelete, FrmMainProbe::TrayRecord(rig.frm)));
  EXPECT_TRUE(rig.platform.diagnostics.empty()) << rig.platform.diagnostics.front();
  EXPECT_TRUE(rig.temp.Entries().empty()) << rig.temp.Entries().front();

  // Flat: one tick's worth of anything kept would show thousands of times
  // over here.
  test::ExpectNoObjectsKept(objWarm, objEnd);
  const auto grew = [](std::uint64_t from, std::uint64_t to) {
    return to > from ? static_cast<long long>((to - from) / 1024) : 0LL;
  };
  EXPECT_LE(grew(memWarm.heapInUse, memEnd.heapInUse), 64) << "KiB more in the heaps";
  EXPECT_LE(grew(memWarm.privateBytes, memEnd.privateBytes), 1024) << "KiB private";
  EXPECT_LE(grew(memWarm.workingSet, memEnd.workingSet), 1024) << "KiB working set";

  // The last icon shows the count; the shell's, drawn for its size, is
  // alive.
  EXPECT_GT(test::ExpectTickShowsCount(rig.window, rig.platform, rig.platform.lastWritten, ticks),
            30);
  EXPECT_FALSE(test::IconPixels(reinterpret_cast<HICON>(rig.window.IconHandle())).empty());
}

}  // namespace
}  // namespace tarmolin::win32
