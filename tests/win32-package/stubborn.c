/* A stand-in for a Tarmolin that hangs: the program's window classes, but
 * WM_CLOSE is ignored. The uninstaller must then give up and leave the
 * installation whole rather than half removed.
 *
 *   stubborn.exe          runs until stopped (at most 5 minutes)
 *   stubborn.exe --stop   stops a running copy and waits for it to go
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <string.h>

/* The classes of the program's hidden main window and its picture. */
static const wchar_t kMainClass[] = L"TarmolinMain";
static const wchar_t kPichookClass[] = L"TarmolinPichook";
#define WM_STOP (WM_APP + 7)

static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CLOSE) return 0; /* the hang */
  if (msg == WM_STOP || (msg == WM_TIMER && wp == 1)) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

static int Stop(void) {
  HWND hwnd = FindWindowW(kMainClass, NULL);
  DWORD pid = 0, waited;
  HANDLE process;
  if (!hwnd) return 1;
  GetWindowThreadProcessId(hwnd, &pid);
  process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  PostMessageW(hwnd, WM_STOP, 0, 0);
  if (!process) return 1;
  waited = WaitForSingleObject(process, 10000);
  CloseHandle(process);
  return waited == WAIT_OBJECT_0 ? 0 : 1;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prev, LPSTR cmd, int show) {
  WNDCLASSW wc;
  HWND main;
  MSG msg;
  (void)prev;
  (void)show;
  if (cmd && strstr(cmd, "--stop")) return Stop();

  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = Proc;
  wc.hInstance = instance;
  wc.lpszClassName = kMainClass;
  RegisterClassW(&wc);
  wc.lpszClassName = kPichookClass;
  RegisterClassW(&wc);
  main = CreateWindowExW(WS_EX_TOOLWINDOW, kMainClass, L"T", WS_POPUP, 0, 0, 10, 10, NULL,
                         NULL, instance, NULL);
  if (!main) return 1;
  CreateWindowExW(0, kPichookClass, L"", WS_CHILD, 0, 0, 10, 10, main, NULL, instance, NULL);
  /* Never outlive a test run that forgot it. */
  SetTimer(main, 1, 5 * 60 * 1000, NULL);
  while (GetMessageW(&msg, NULL, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
