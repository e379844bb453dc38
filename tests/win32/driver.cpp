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
//   driver endsession    the session ends: frmMain agrees, then goes
#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/win32/win32_about.h"
#include "platform/win32/win32_main_window.h"

namespace {

using namespace tarmolin::win32;

constexpr LPARAM kDoubleClick = 515;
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

int Close() {
  HWND main = MainWindow();
  if (!main) return Fail("no frmMain");
  PostMessageW(main, WM_CLOSE, 0, 0);
  if (!WaitFor([] { return MainWindow() == nullptr; }))
    return Fail("frmMain still there after WM_CLOSE");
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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "find") == 0) return Find();
  if (argc == 2 && std::strcmp(argv[1], "about") == 0) return About();
  if (argc == 2 && std::strcmp(argv[1], "close") == 0) return Close();
  if (argc == 2 && std::strcmp(argv[1], "www") == 0) return Www();
  if (argc == 2 && std::strcmp(argv[1], "endsession") == 0) return EndSession();
  if (argc == 3 && std::strcmp(argv[1], "count-about") == 0) return CountAbout(argv[2]);
  std::fprintf(stderr, "usage: driver find|about|www|count-about N|close|endsession\n");
  return 2;
}
