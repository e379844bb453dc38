/* The smallest useful Win32 tray program: a hidden window and one 32 x 32
 * grey icon in the notification area, nothing else. The baseline that
 * tarmolin.exe's start-up time, memory and size are compared against.
 *
 *   minimal_tray.exe           runs until its window gets WM_CLOSE
 *   minimal_tray.exe --close   posts WM_CLOSE to a running copy and waits
 *                              (up to 10 s) for it to go; exit 1 if none
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>
#include <string.h>

static const wchar_t kClass[] = L"TarmolinBenchMinimalTray";
static NOTIFYICONDATAW icon_data;

static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      Shell_NotifyIconW(NIM_DELETE, &icon_data);
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

static HICON GreyIcon(void) {
  /* 32 x 32 at one bit per pixel: an all-zero AND mask (opaque) and an XOR
   * plane drawn as a 50 % grey checkerboard. */
  BYTE and_mask[32 * 4];
  BYTE xor_mask[32 * 4];
  int row;
  memset(and_mask, 0x00, sizeof and_mask);
  for (row = 0; row < 32; ++row) memset(xor_mask + row * 4, row & 1 ? 0xAA : 0x55, 4);
  return CreateIcon(GetModuleHandleW(NULL), 32, 32, 1, 1, and_mask, xor_mask);
}

static int CloseRunning(void) {
  HWND hwnd = FindWindowW(kClass, NULL);
  DWORD pid = 0;
  HANDLE process;
  DWORD waited;
  if (!hwnd) return 1;
  GetWindowThreadProcessId(hwnd, &pid);
  process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  PostMessageW(hwnd, WM_CLOSE, 0, 0);
  if (!process) return 0;
  waited = WaitForSingleObject(process, 10000);
  CloseHandle(process);
  return waited == WAIT_OBJECT_0 ? 0 : 1;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prev, LPSTR cmd, int show) {
  WNDCLASSW wc;
  HWND hwnd;
  MSG msg;
  (void)prev;
  (void)show;
  if (cmd && strstr(cmd, "--close")) return CloseRunning();

  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.lpszClassName = kClass;
  RegisterClassW(&wc);
  hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, kClass, L"minimal", WS_POPUP, 0, 0, 0, 0,
                         NULL, NULL, instance, NULL);
  if (!hwnd) return 1;

  memset(&icon_data, 0, sizeof icon_data);
  icon_data.cbSize = NOTIFYICONDATAW_V1_SIZE;
  icon_data.hWnd = hwnd;
  icon_data.uID = 1;
  icon_data.uFlags = NIF_ICON | NIF_TIP | NIF_MESSAGE;
  icon_data.uCallbackMessage = WM_APP;
  icon_data.hIcon = GreyIcon();
  lstrcpynW(icon_data.szTip, L"minimal", 64);
  if (!Shell_NotifyIconW(NIM_ADD, &icon_data)) return 1;

  while (GetMessageW(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return (int)msg.wParam;
}
