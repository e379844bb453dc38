// Drives the running tarmolin.exe from outside, as the shell and the user
// would: finds its windows by class, posts the tray callback and WM_CLOSE.
// Every wait is bounded; the exit status says whether the step held.
//
//   driver find          frmMain and pichook exist (prints their handles)
//   driver about         double-click opens one "O programie"; another
//                        double-click opens no second one; it opens again
//                        after a close (prints its frame's geometry)
//   driver www           clicks "WWW" in the open About window
//   driver count-about N exactly N About windows are shown
//   driver close         WM_CLOSE to frmMain
//   driver close-all     WM_CLOSE to every running copy's frmMain
//   driver endsession    the session ends: frmMain agrees, then goes
//   driver pid           prints the process id of frmMain's program
//   driver stats         what frmMain's process holds (handles, windows,
//                        GDI/USER objects, memory), one line
//   driver flood N       posts N WM_TIMER to frmMain; it must still answer
//   driver ticks COPIES N
//                        COPIES programs run, and each writes its own icon
//                        file N more times (once a tick)
//   driver tips          prints, in UTF-8, the text of every tooltip the
//                        tray (Wine's explorer) holds, each followed by a
//                        line "--"
//   driver menu-close    right-click on the tray icon, then "Zamknij
//                        program" chosen in the real popup menu with the
//                        keyboard; the program must end
#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/win32_about.h"
#include "platform/win32/win32_main_window.h"

namespace {

using namespace tarmolin::win32;

constexpr LPARAM kDoubleClick = tarmolin::kWmLButtonDblClk;
constexpr LPARAM kRightButtonUp = tarmolin::kWmRButtonUp;
constexpr const wchar_t* kAboutTitle = L"O programie";

template <typename F>
bool WaitFor(F done, DWORD ms = 20000) {
  const ULONGLONG end = GetTickCount64() + ms;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    Sleep(20);
  }
  return true;
}

HWND MainWindow() { return FindWindowW(kMainClass, nullptr); }
HWND Pichook() {
  HWND main = MainWindow();
  return main ? FindWindowExW(main, nullptr, kPichookClass, nullptr) : nullptr;
}

BOOL CALLBACK CollectAbout(HWND h, LPARAM out) {
  wchar_t title[64] = {};
  GetWindowTextW(h, title, 64);
  if (IsWindowVisible(h) && std::wcscmp(title, kAboutTitle) == 0)
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
  return TRUE;
}

std::vector<HWND> AboutWindows() {
  std::vector<HWND> found;
  EnumWindows(CollectAbout, reinterpret_cast<LPARAM>(&found));
  return found;
}

int Fail(const char* what) {
  std::fprintf(stderr, "driver: %s\n", what);
  return 1;
}

int Find() {
  if (!WaitFor([] { return Pichook() != nullptr; }))
    return Fail("no frmMain with pichook");
  std::printf("frmMain %p pichook %p\n", static_cast<void*>(MainWindow()),
              static_cast<void*>(Pichook()));
  return 0;
}

int About() {
  HWND pic = Pichook();
  if (!pic) return Fail("no pichook");
  if (!AboutWindows().empty()) return Fail("About open before the double-click");
  PostMessageW(pic, WM_MOUSEMOVE, MK_LBUTTON, kDoubleClick);
  if (!WaitFor([] { return !AboutWindows().empty(); }))
    return Fail("double-click opened no About window");
  const std::vector<HWND> first = AboutWindows();
  if (first.size() != 1) return Fail("more than one About window");
  wchar_t cls[64] = {};
  GetClassNameW(first[0], cls, 64);
  if (std::wcscmp(cls, kFormClass) != 0) return Fail("About of the wrong class");

  // A second double-click, then a close for the open window. The program
  // handles its posted messages in order, so once the first window is gone
  // the second double-click has been handled too: any window still titled
  // "O programie" would be a second one.
  PostMessageW(pic, WM_MOUSEMOVE, MK_LBUTTON, kDoubleClick);
  PostMessageW(first[0], WM_CLOSE, 0, 0);
  if (!WaitFor([&] { return !IsWindow(first[0]); }))
    return Fail("About did not close on WM_CLOSE");
  if (!AboutWindows().empty()) return Fail("a second About window was opened");

  // Closed through the frame, it opens afresh.
  PostMessageW(pic, WM_MOUSEMOVE, MK_LBUTTON, kDoubleClick);
  if (!WaitFor([] { return AboutWindows().size() == 1; }))
    return Fail("About did not open again");
  RECT r{};
  GetWindowRect(AboutWindows()[0], &r);
  // Its frame on the screen, for a picture of the window alone.
  std::printf("about %p geometry %ldx%ld+%ld+%ld\n", static_cast<void*>(AboutWindows()[0]),
              r.right - r.left, r.bottom - r.top, r.left, r.top);
  return 0;
}

int Www() {
  const std::vector<HWND> open = AboutWindows();
  if (open.size() != 1) return Fail("not one About window");
  HWND www = FindWindowExW(open[0], nullptr, L"Button", L"WWW");
  if (!www) return Fail("no WWW button");
  PostMessageW(www, BM_CLICK, 0, 0);
  return 0;
}

int CountAbout(const char* n) {
  const std::size_t want = static_cast<std::size_t>(std::atoi(n));
  if (AboutWindows().size() != want) {
    std::fprintf(stderr, "driver: %zu About windows, expected %zu\n",
                 AboutWindows().size(), want);
    return 1;
  }
  return 0;
}

BOOL CALLBACK CollectMain(HWND h, LPARAM out) {
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  if (std::wcscmp(cls, kMainClass) == 0) reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
  return TRUE;
}

int Close() {
  HWND main = MainWindow();
  if (!main) return Fail("no frmMain");
  PostMessageW(main, WM_CLOSE, 0, 0);
  if (!WaitFor([] { return MainWindow() == nullptr; }))
    return Fail("frmMain still there after WM_CLOSE");
  return 0;
}

BOOL CALLBACK CountWindowsOf(HWND h, LPARAM arg) {
  auto* want = reinterpret_cast<std::pair<DWORD, long>*>(arg);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == want->first) ++want->second;
  return TRUE;
}

// What frmMain's process holds, as one line of NAME=VALUE: its handles,
// its top-level windows, its GDI and USER objects (0 where the system does
// not count them: Wine) and its private memory and working set in KiB (as
// far as the system reports them for another process).
int Stats() {
  HWND main = MainWindow();
  if (!main) return Fail("no frmMain");
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  HANDLE p = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (!p) return Fail("cannot open frmMain's process");
  DWORD handles = 0;
  GetProcessHandleCount(p, &handles);
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(p, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc), sizeof pmc);
  std::pair<DWORD, long> windows{pid, 0};
  EnumWindows(CountWindowsOf, reinterpret_cast<LPARAM>(&windows));
  std::printf("handles=%lu windows=%ld gdi=%lu user=%lu private_kib=%lu working_set_kib=%lu\n",
              static_cast<unsigned long>(handles), windows.second,
              static_cast<unsigned long>(GetGuiResources(p, GR_GDIOBJECTS)),
              static_cast<unsigned long>(GetGuiResources(p, GR_USEROBJECTS)),
              static_cast<unsigned long>(pmc.PrivateUsage / 1024),
              static_cast<unsigned long>(pmc.WorkingSetSize / 1024));
  CloseHandle(p);
  return 0;
}

int CloseAll() {
  std::vector<HWND> mains;
  EnumWindows(CollectMain, reinterpret_cast<LPARAM>(&mains));
  if (mains.empty()) return Fail("no frmMain");
  for (HWND m : mains) PostMessageW(m, WM_CLOSE, 0, 0);
  if (!WaitFor([] { return MainWindow() == nullptr; }))
    return Fail("a frmMain is still there after WM_CLOSE");
  return 0;
}

int EndSession() {
  HWND main = MainWindow();
  if (!main) return Fail("no frmMain");
  DWORD_PTR agreed = 0;
  if (!SendMessageTimeoutW(main, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, 20000,
                           &agreed))
    return Fail("no answer to WM_QUERYENDSESSION");
  if (agreed != TRUE) return Fail("frmMain refused the end of the session");
  PostMessageW(main, WM_ENDSESSION, TRUE, 0);
  if (!WaitFor([] { return MainWindow() == nullptr; }))
    return Fail("frmMain still there after WM_ENDSESSION");
  return 0;
}

int Pid() {
  HWND main = MainWindow();
  if (!main) return Fail("no frmMain");
  DWORD pid = 0;
  GetWindowThreadProcessId(main, &pid);
  std::printf("%lu\n", static_cast<unsigned long>(pid));
  return 0;
}

bool Answers(HWND h) {
  DWORD_PTR r = 0;
  return SendMessageTimeoutW(h, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &r) != 0;
}

int Flood(const char* n) {
  HWND main = MainWindow();
  if (!main) return Fail("no frmMain");
  const long count = std::atol(n);
  for (long i = 0; i < count; ++i)
    if (!PostMessageW(main, WM_TIMER, kTimerId, 0)) {
      // The queue is full (10,000 messages): wait for the program to drain it.
      if (!Answers(main)) return Fail("frmMain stopped answering during the flood");
      --i;
    }
  if (!Answers(main)) return Fail("frmMain does not answer after the flood");
  return 0;
}


// Counts, through the folder's change notifications, how often each
// running copy writes its own icon file "trm-<pid>.ico": once a tick.
int Ticks(const char* copies, const char* n) {
  std::vector<HWND> mains;
  EnumWindows(CollectMain, reinterpret_cast<LPARAM>(&mains));
  if (mains.size() != static_cast<std::size_t>(std::atoi(copies))) {
    std::fprintf(stderr, "driver: %zu programs running, expected %s\n", mains.size(), copies);
    return 1;
  }
  std::vector<std::wstring> names;
  for (HWND m : mains) {
    DWORD pid = 0;
    GetWindowThreadProcessId(m, &pid);
    names.push_back(L"trm-" + std::to_wstring(pid) + L".ico");
  }
  wchar_t temp[MAX_PATH + 2];
  GetTempPathW(MAX_PATH + 1, temp);
  HANDLE dir = CreateFileW(temp, FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED,
                           nullptr);
  if (dir == INVALID_HANDLE_VALUE) return Fail("cannot watch the temp folder");
  const int want = std::atoi(n);
  std::vector<int> seen(names.size());
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  alignas(DWORD) static char buf[64 * 1024];
  // A minute, and a tenth of a second more for every tick asked for.
  const ULONGLONG end = GetTickCount64() + 60000 + 100ull * static_cast<ULONGLONG>(want);
  bool done = false;
  while (!done && GetTickCount64() < end) {
    ResetEvent(ov.hEvent);
    if (!ReadDirectoryChangesW(dir, buf, sizeof buf, FALSE, FILE_NOTIFY_CHANGE_FILE_NAME,
                               nullptr, &ov, nullptr))
      break;
    if (WaitForSingleObject(ov.hEvent, 20000) != WAIT_OBJECT_0) {
      CancelIo(dir);
      break;  // twenty seconds without a single tick
    }
    DWORD got = 0;
    if (!GetOverlappedResult(dir, &ov, &got, FALSE) || got == 0) continue;
    for (auto* e = reinterpret_cast<FILE_NOTIFY_INFORMATION*>(buf);;
         e = reinterpret_cast<FILE_NOTIFY_INFORMATION*>(reinterpret_cast<char*>(e) +
                                                         e->NextEntryOffset)) {
      const std::wstring name(e->FileName, e->FileNameLength / sizeof(wchar_t));
      for (std::size_t i = 0; i < names.size(); ++i)
        if (e->Action == FILE_ACTION_ADDED && name == names[i]) ++seen[i];
      if (e->NextEntryOffset == 0) break;
    }
    done = true;
    for (int s : seen) done = done && s >= want;
  }
  CloseHandle(ov.hEvent);
  CloseHandle(dir);
  for (std::size_t i = 0; i < names.size(); ++i)
    std::printf("%ls made %d times\n", names[i].c_str(), seen[i]);
  return done ? 0 : Fail("a copy stopped writing its icon file");
}

BOOL CALLBACK FindMenu(HWND h, LPARAM out) {
  wchar_t cls[16] = {};
  GetClassNameW(h, cls, 16);
  if (IsWindowVisible(h) && std::wcscmp(cls, L"#32768") == 0) {
    *reinterpret_cast<HWND*>(out) = h;
    return FALSE;
  }
  return TRUE;
}

HWND PopupMenu() {
  HWND menu = nullptr;
  EnumWindows(FindMenu, reinterpret_cast<LPARAM>(&menu));
  return menu;
}

int MenuClose() {
  HWND pic = Pichook();
  if (!pic) return Fail("no pichook");
  PostMessageW(pic, WM_MOUSEMOVE, 0, kRightButtonUp);
  if (!WaitFor([] { return PopupMenu() != nullptr; })) return Fail("no popup menu opened");
  // The menu's own loop reads the keys from the program's queue: down to
  // the first item, down to the second, Enter.
  HWND menu = PopupMenu();
  for (const WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) {
    PostMessageW(menu, WM_KEYDOWN, key, 1);
    PostMessageW(menu, WM_KEYUP, key, 0xC0000001);
  }
  if (!WaitFor([] { return MainWindow() == nullptr; }))
    return Fail("frmMain still there after \"Zamknij program\"");
  return 0;
}

BOOL CALLBACK CollectTooltips(HWND h, LPARAM out) {
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  if (std::wcscmp(cls, TOOLTIPS_CLASSW) == 0)
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(h);
  return TRUE;
}

// The tray keeps each icon's tip in a tooltip control of its own process:
// the control copies a tool's text into a buffer there, which is then read
// back.
int Tips() {
  std::vector<HWND> tips;
  EnumWindows(CollectTooltips, reinterpret_cast<LPARAM>(&tips));
  for (HWND tip : tips) {
    DWORD pid = 0;
    GetWindowThreadProcessId(tip, &pid);
    HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (!proc) continue;
    constexpr SIZE_T kChars = 1024;
    auto* remote = static_cast<char*>(VirtualAllocEx(proc, nullptr, sizeof(TTTOOLINFOW) + kChars * 2,
                                                      MEM_COMMIT, PAGE_READWRITE));
    const int tools = remote ? static_cast<int>(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0)) : 0;
    for (int i = 0; i < tools; ++i) {
      TTTOOLINFOW info{};
      info.cbSize = sizeof info;
      info.lpszText = reinterpret_cast<wchar_t*>(remote + sizeof info);
      std::vector<wchar_t> text(kChars, L'\0');
      if (!WriteProcessMemory(proc, remote, &info, sizeof info, nullptr) ||
          !WriteProcessMemory(proc, remote + sizeof info, text.data(), 2, nullptr) ||
          !SendMessageW(tip, TTM_ENUMTOOLSW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote)) ||
          !ReadProcessMemory(proc, remote + sizeof info, text.data(), (kChars - 1) * 2, nullptr))
        continue;
      char utf8[4 * kChars] = {};
      WideCharToMultiByte(CP_UTF8, 0, text.data(), -1, utf8, sizeof utf8, nullptr, nullptr);
      std::printf("%s\n--\n", utf8);
    }
    if (remote) VirtualFreeEx(proc, remote, 0, MEM_RELEASE);
    CloseHandle(proc);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "find") == 0) return Find();
  if (argc == 2 && std::strcmp(argv[1], "about") == 0) return About();
  if (argc == 2 && std::strcmp(argv[1], "close") == 0) return Close();
  if (argc == 2 && std::strcmp(argv[1], "www") == 0) return Www();
  if (argc == 2 && std::strcmp(argv[1], "endsession") == 0) return EndSession();
  if (argc == 3 && std::strcmp(argv[1], "count-about") == 0) return CountAbout(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "pid") == 0) return Pid();
  if (argc == 2 && std::strcmp(argv[1], "stats") == 0) return Stats();
  if (argc == 2 && std::strcmp(argv[1], "close-all") == 0) return CloseAll();
  if (argc == 3 && std::strcmp(argv[1], "flood") == 0) return Flood(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "ticks") == 0) return Ticks(argv[2], argv[3]);
  if (argc == 2 && std::strcmp(argv[1], "menu-close") == 0) return MenuClose();
  if (argc == 2 && std::strcmp(argv[1], "tips") == 0) return Tips();
  std::fprintf(stderr,
               "usage: driver find|about|www|count-about N|close|close-all|endsession|pid|stats|flood N|"
               "ticks COPIES N|menu-close|tips\n");
  return 2;
}
