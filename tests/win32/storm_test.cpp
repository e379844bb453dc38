// Message storms and re-entry on the real Win32 backend in-process: tray
// callbacks by the thousand while ticks run, menus closed as soon as they
// open while more clicks arrive, ticks inside menus and inside other ticks.
// Nothing may nest that must not, and every tick counts exactly once.
#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "about/frm_about.h"
#include "data/embedded.h"
#include "platform/win32/win32_about.h"
#include "platform/win32/win32_icon.h"
#include "platform/win32/win32_message_loop.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_platform.h"
#include "tests/win32/live_backend.h"
#include "tray/frm_main.h"
#include "tests/core/frm_main_probe.h"

namespace tarmolin::win32 {
namespace {


std::wstring ClassOf(HWND h) {
  wchar_t buf[64] = {};
  GetClassNameW(h, buf, 64);
  return buf;
}

std::wstring TitleOf(HWND h) {
  wchar_t buf[64] = {};
  GetWindowTextW(h, buf, 64);
  return buf;
}

// Popup menus and About windows as they come and go, seen from a hook on
// every message sent to this thread's windows.
struct Watch {
  int menusMade = 0, menusLive = 0, maxMenusLive = 0;
  int maxMenusVisible = 0;
  int aboutsMade = 0, aboutsLive = 0, maxAboutsLive = 0;
  std::set<HWND> menus, abouts;
  // Runs when a menu window shows.
  std::function<void(HWND)> onMenuShown;

  static BOOL CALLBACK CountVisibleMenu(HWND h, LPARAM count) {
    if (IsWindowVisible(h) && ClassOf(h) == L"#32768") ++*reinterpret_cast<int*>(count);
    return TRUE;
  }
  static int VisibleMenus() {
    int n = 0;
    EnumThreadWindows(GetCurrentThreadId(), CountVisibleMenu, reinterpret_cast<LPARAM>(&n));
    return n;
  }

  void See(const CWPSTRUCT& m) {
    switch (m.message) {
      case WM_CREATE: {
        const std::wstring cls = ClassOf(m.hwnd);
        if (cls == L"#32768") {
          menus.insert(m.hwnd);
          ++menusMade;
          maxMenusLive = std::max(maxMenusLive, ++menusLive);
        } else if (cls == kFormClass && TitleOf(m.hwnd) == L"O programie") {
          abouts.insert(m.hwnd);
          ++aboutsMade;
          maxAboutsLive = std::max(maxAboutsLive, ++aboutsLive);
        }
        break;
      }
      case WM_NCDESTROY:
        if (menus.erase(m.hwnd)) --menusLive;
        if (abouts.erase(m.hwnd)) --aboutsLive;
        break;
      case WM_WINDOWPOSCHANGED:
        if (menus.count(m.hwnd) &&
            (reinterpret_cast<const WINDOWPOS*>(m.lParam)->flags & SWP_SHOWWINDOW)) {
          maxMenusVisible = std::max(maxMenusVisible, VisibleMenus());
          if (onMenuShown) onMenuShown(m.hwnd);
        }
        break;
      default:
        break;
    }
  }

  static inline Watch* current = nullptr;
  static LRESULT CALLBACK Hook(int code, WPARAM w, LPARAM l) {
    if (code == HC_ACTION && current) current->See(*reinterpret_cast<CWPSTRUCT*>(l));
    return CallNextHookEx(nullptr, code, w, l);
  }
};

// A message-only window of the test's own: a message posted to it runs its
// function when the queue reaches it, wherever the queue is being pumped
// (the program's pending-events step, a menu's own loop).
class Poster {
 public:
  Poster() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TarmolinTestPoster";
    RegisterClassExW(&wc);
    hwnd_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                            nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Poster() { DestroyWindow(hwnd_); }
  Poster(const Poster&) = delete;
  Poster& operator=(const Poster&) = delete;

  void Post(std::function<void()> f) {
    queued_.push_back(std::move(f));
    PostMessageW(hwnd_, WM_APP, 0, 0);
  }

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<Poster*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (msg == WM_APP && self && !self->queued_.empty()) {
      auto f = std::move(self->queued_.front());
      self->queued_.erase(self->queued_.begin());
      f();
      return 0;
    }
    return DefWindowProcW(h, msg, w, l);
  }
  HWND hwnd_ = nullptr;
  std::vector<std::function<void()>> queued_;
};

// The real window, platform, shell and About window under the shared core,
// with the program's own minute timer off: the test's ticks are the only
// ones, and each is counted.
struct Rig {
  test::PrivateTemp temp{"storm"};
  test::WatchedPlatform platform;
  test::CountingShell shell;
  Win32MainWindow window{platform, kFrmMain, IconFromIcoBytes(kWaitIco, kWaitIco_size, 32)};
  Win32FormFactory forms;
  FrmAbout about{forms, platform, window.hWnd()};
  FrmMain frm{platform, shell, window, [this] { about.Show(); }};
  long ticks = 0;

  Rig() {
    window.SetEvents(&frm);
    window.SetTimerEnabled(false);
  }
  ~Rig() {
    if (about.IsOpen()) about.Click("cmdOK");
    shell.real.Notify(kNimDelete, FrmMainProbe::TrayRecord(frm));
  }
  void Load() {
    ++ticks;
    frm.Form_Load();
  }
  void Tick() {
    ++ticks;
    frm.Timer1_Timer();
  }
  HWND Pichook() const { return reinterpret_cast<HWND>(window.PichookHWnd()); }
  HWND Main() const { return reinterpret_cast<HWND>(window.hWnd()); }
  // A tray callback as the shell posts it: the mouse message as X.
  void PostTray(LPARAM number) const { PostMessageW(Pichook(), WM_MOUSEMOVE, 1, number); }
  // Pumps until nothing is waiting (a bounded number of rounds).
  void Drain() {
    MSG m;
    for (int i = 0; i < 100 && PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE); ++i)
      platform.DoEvents();
  }
};

class Storm : public ::testing::Test {
 protected:
  void SetUp() override {
    Watch::current = &watch_;
    hook_ = SetWindowsHookExW(WH_CALLWNDPROC, Watch::Hook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(hook_);
  }
  void TearDown() override {
    UnhookWindowsHookEx(hook_);
    Watch::current = nullptr;
  }
  Watch watch_;
  HHOOK hook_ = nullptr;
};

TEST_F(Storm, TrayMessagesByTheThousandNeverNestMenusOrAboutWindows) {
  Rig rig;
  Poster poster;
  std::mt19937 rng(20261213);
  int menusShown = 0, ticksInMenus = 0, closesPosted = 0;
  int aboutsBeforeSends = 0, menusBeforeSends = 0, nestedBySend = 0;

  // Each menu closes as soon as its own loop runs, as if the user clicked
  // elsewhere. Meanwhile more clicks arrive: sent ones (as a shell on
  // another thread delivers them, inside the menu's loop) and posted ones;
  // and now and then the minute passes while the menu is open.
  watch_.onMenuShown = [&](HWND) {
    const int n = ++menusShown;
    poster.Post([&, n] {
      // A menu inside a menu is already a failure; feeding it more clicks
      // would only go on nesting.
      if (watch_.maxMenusLive > 1) {
        EndMenu();
        return;
      }
      menusBeforeSends = watch_.menusMade;
      aboutsBeforeSends = watch_.aboutsMade;
      SendMessageW(rig.Pichook(), WM_MOUSEMOVE, 1, kWmRButtonUp);
      SendMessageW(rig.Pichook(), WM_MOUSEMOVE, 1, kWmLButtonDblClk);
      nestedBySend += watch_.menusMade != menusBeforeSends ||
                      watch_.aboutsMade != aboutsBeforeSends;
      // Every other menu only, so that the test itself never makes an
      // endless chain of menus, each opened by the click the last one got.
      if (n % 2 == 1) rig.PostTray(kWmRButtonUp);
      rig.PostTray(kWmLButtonDblClk);
      if (n % 3 == 0) {
        ++ticksInMenus;
        rig.Tick();
      }
      EndMenu();
    });
  };

  rig.Load();
  // One of each first: a menu, an About window opened and closed. What
  // they make once and keep is not a leak.
  rig.PostTray(kWmLButtonDblClk);
  rig.PostTray(kWmRButtonUp);
  rig.Tick();
  rig.Drain();
  ASSERT_TRUE(rig.about.IsOpen());
  rig.about.Click("cmdOK");
  rig.Drain();
  const test::Objects before = test::CountObjects();
  int posted = 0, rightUps = 0, doubleClicks = 0, wrongCounts = 0;
  while (posted < 4000) {
    // A burst of callbacks, ~5 % right-button releases, ~5 % double-clicks,
    // the rest any number at all (the high word is not looked at).
    const int burst = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < burst; ++i, ++posted) {
      const int pick = static_cast<int>(rng() % 100);
      const LPARAM number = pick < 5    ? kWmRButtonUp
                            : pick < 10 ? kWmLButtonDblClk
                                        : static_cast<LPARAM>(rng() % 0x20000);
      rightUps += LOWORD(number) == kWmRButtonUp;
      doubleClicks += LOWORD(number) == kWmLButtonDblClk;
      rig.PostTray(number);
    }
    // Now and then the user closes the About window.
    if (rng() % 100 < 5 && rig.about.IsOpen()) {
      PostMessageW(reinterpret_cast<HWND>(rig.about.Window()->hWnd()), WM_CLOSE, 0, 0);
      ++closesPosted;
    }
    // The tick delivers what is waiting in its pending-events steps.
    rig.Tick();
    wrongCounts += FrmMainProbe::Tag(rig.frm) != std::to_string(rig.ticks);
  }
  rig.Drain();
  const bool aboutOpen = rig.about.IsOpen();
  if (aboutOpen) rig.about.Click("cmdOK");
  rig.Drain();
  const test::Objects after = test::CountObjects();

  std::printf("storm: %d callbacks (%d right-button releases, %d double-clicks), "
              "%ld ticks (%d inside menus); %d menus shown, %d About windows made, "
              "%d closed by the test\n",
              posted, rightUps, doubleClicks, rig.ticks, ticksInMenus, menusShown,
              watch_.aboutsMade, closesPosted);
  std::fflush(stdout);

  // The storm did what it should have: many menus, About opened again
  // after being closed.
  EXPECT_GT(menusShown, 30);
  EXPECT_GT(ticksInMenus, 5);
  EXPECT_GT(closesPosted, 3);
  EXPECT_GT(watch_.aboutsMade, 3);
  EXPECT_TRUE(aboutOpen);

  EXPECT_EQ(watch_.maxMenusLive, 1) << "two menus at once";
  EXPECT_EQ(watch_.maxMenusVisible, 1) << "two menus on screen at once";
  EXPECT_EQ(watch_.menusMade, menusShown);
  EXPECT_EQ(watch_.menusLive, 0);
  EXPECT_EQ(watch_.maxAboutsLive, 1) << "two About windows at once";
  EXPECT_EQ(watch_.aboutsLive, 0);
  EXPECT_EQ(nestedBySend, 0) << "a click sent inside a menu opened something";
  EXPECT_FALSE(FrmMainProbe::Busy(rig.frm));

  // Every tick counted once and went all the way to the shell.
  EXPECT_EQ(wrongCounts, 0);
  EXPECT_EQ(FrmMainProbe::Tag(rig.frm), std::to_string(rig.ticks));
  EXPECT_EQ(rig.platform.writes, rig.ticks);
  EXPECT_EQ(rig.shell.ok[kNimModify], rig.ticks);
  EXPECT_EQ(rig.shell.ok[kNimAdd], 1);
  EXPECT_EQ(rig.shell.failed[kNimAdd] + rig.shell.failed[kNimModify], 0);
  EXPECT_EQ(rig.shell.last.hIcon, rig.window.IconHandle());
  EXPECT_TRUE(rig.platform.diagnostics.empty()) << rig.platform.diagnostics.front();
  EXPECT_TRUE(rig.temp.Entries().empty()) << rig.temp.Entries().front();

  // Hundreds of menus and About windows later, nothing is left over.
  test::ExpectNoObjectsKept(before, after);
}

// Another program posts timer messages to the main window by the thousand.
// Ticks still nest, but only kMaxTickDepth deep: the flood's first two run
// inside the outer tick, the rest are dropped; the stack never runs out.
TEST_F(Storm, FloodOfPostedTimerMessagesNestsOnlyToTheFixedDepth) {
  Rig rig;
  rig.Load();
  for (int round = 0; round < 3; ++round) {
    const long before = rig.platform.writes;
    for (int i = 0; i < 5000; ++i)
      ASSERT_TRUE(PostMessageW(rig.Main(), WM_TIMER, kTimerId, 0)) << i;
    rig.Tick();
    rig.Drain();
    const long ran = rig.platform.writes - before;
    EXPECT_EQ(ran, kMaxTickDepth) << "round " << round;
    rig.ticks += ran - 1;
  }
  // Every tick that ran counted once and reached the shell whole.
  EXPECT_EQ(FrmMainProbe::Tag(rig.frm), std::to_string(rig.ticks));
  EXPECT_EQ(rig.shell.ok[kNimModify], rig.ticks);
  EXPECT_EQ(rig.shell.failed[kNimAdd] + rig.shell.failed[kNimModify], 0);
  EXPECT_EQ(rig.shell.last.hIcon, rig.window.IconHandle());
  test::ExpectIconFileMatchesPichook(rig.platform.lastWritten, rig.window, rig.platform,
                                     rig.ticks);
  EXPECT_TRUE(rig.platform.diagnostics.empty()) << rig.platform.diagnostics.front();
  EXPECT_TRUE(rig.temp.Entries().empty()) << rig.temp.Entries().front();
}

// A second close while the first unload lets pending events run: the icon
// is removed once and the first unload ends the process. Each case runs in
// a child process, since the unload ends it.
TEST(Closing, SecondCloseDuringTheUnloadRemovesTheIconOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const UINT second : {static_cast<UINT>(WM_CLOSE), static_cast<UINT>(WM_ENDSESSION)}) {
    EXPECT_EXIT(
        {
          Rig rig;
          rig.Load();
          rig.platform.atEnd = [&rig] {
            std::fprintf(stderr, "NIM_DELETE %ld, files left %zu\n",
                         rig.shell.ok[kNimDelete] + rig.shell.failed[kNimDelete],
                         rig.temp.Entries().size());
            rig.temp.Remove();  // no destructor runs once the process ends
          };
          PostMessageW(rig.Main(), WM_CLOSE, 0, 0);
          PostMessageW(rig.Main(), second, TRUE, 0);
          RunMessageLoop();
          std::fprintf(stderr, "the message loop ended without an unload\n");
          ExitProcess(4);
        },
        ::testing::ExitedWithCode(0), "NIM_DELETE 1, files left 0")
        << (second == WM_CLOSE ? "WM_CLOSE twice" : "WM_CLOSE, then WM_ENDSESSION");
  }
}

// Where a nested tick starts: it is posted just before the n-th "let
// pending events run" step, counted over all ticks from the outer tick's
// start (a tick has two such steps: after drawing, after loading the icon).
struct NestCase {
  const char* name;
  std::vector<int> steps;
  bool timerMessage;  // WM_TIMER to the main window, else a posted call
  long startCount;
};

void PrintTo(const NestCase& c, std::ostream* os) { *os << c.name; }

class NestedTick : public ::testing::TestWithParam<NestCase> {};

TEST_P(NestedTick, RunsWholeCountsOnceMoreAndLeavesNoFile) {
  const NestCase& c = GetParam();
  Rig rig;
  Poster poster;
  rig.Load();
  while (rig.ticks < c.startCount) rig.Tick();
  const long writes = rig.platform.writes, modifies = rig.shell.ok[kNimModify];

  std::vector<int> steps = c.steps;
  int step = 0;
  std::function<void()> arm = [&] {
    rig.platform.beforeDoEvents = [&] {
      ++step;
      if (!steps.empty() && steps.front() == step) {
        steps.erase(steps.begin());
        ++rig.ticks;
        if (c.timerMessage)
          PostMessageW(rig.Main(), WM_TIMER, kTimerId, 0);
        else
          poster.Post([&] { rig.frm.Timer1_Timer(); });
      }
      if (!steps.empty()) arm();
    };
  };
  arm();
  rig.Tick();
  rig.Drain();
  rig.platform.beforeDoEvents = nullptr;

  const long nested = static_cast<long>(c.steps.size());
  EXPECT_TRUE(steps.empty()) << "a nested tick was never posted";
  EXPECT_EQ(FrmMainProbe::Tag(rig.frm), std::to_string(c.startCount + 1 + nested));
  // Each tick, nested or not, wrote its icon and gave it to the shell.
  EXPECT_EQ(rig.platform.writes - writes, 1 + nested);
  EXPECT_EQ(rig.shell.ok[kNimModify] - modifies, 1 + nested);
  EXPECT_EQ(rig.shell.failed[kNimAdd] + rig.shell.failed[kNimModify], 0);
  EXPECT_EQ(rig.shell.ok[kNimAdd], 1);
  EXPECT_TRUE(rig.platform.diagnostics.empty()) << rig.platform.diagnostics.front();
  EXPECT_TRUE(rig.temp.Entries().empty()) << rig.temp.Entries().front();
  EXPECT_FALSE(FrmMainProbe::Busy(rig.frm));

  // The shell was last given the icon the window holds, a live one, and it
  // shows what pichook shows: the count before the last, in the last
  // count's colour.
  const long count = c.startCount + 1 + nested;
  EXPECT_EQ(rig.shell.last.hIcon, rig.window.IconHandle());
  EXPECT_FALSE(test::IconPixels(reinterpret_cast<HICON>(rig.shell.last.hIcon)).empty())
      << "the shell was given a dead icon";
  test::ExpectTickShowsCount(rig.window, rig.platform, rig.platform.lastWritten, count);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, NestedTick,
    ::testing::Values(
        // 89 -> 90 -> 91: the colour band changes between the two.
        NestCase{"TimerInTheFirstStep", {1}, true, 89},
        NestCase{"TimerInTheSecondStepAfterTheIconIsLoaded", {2}, true, 89},
        NestCase{"PostedCallInTheFirstStep", {1}, false, 89},
        NestCase{"PostedCallInTheSecondStep", {2}, false, 89},
        // 99 -> 100 -> 101: three digits and the smaller font.
        NestCase{"ThreeDeepInTheNestedTicksFirstStep", {1, 2}, true, 98},
        NestCase{"InTheNestedTicksSecondStep", {1, 3}, true, 98},
        NestCase{"OneInEachOfTheOuterTicksSteps", {1, 4}, true, 98}),
    [](const ::testing::TestParamInfo<NestCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace tarmolin::win32
