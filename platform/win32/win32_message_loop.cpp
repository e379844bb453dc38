#include "platform/win32/win32_message_loop.h"

#include <algorithm>
#include <vector>

namespace tarmolin::win32 {

namespace {

std::vector<HWND>& DialogWindows() {
  static std::vector<HWND> windows;
  return windows;
}

// Tab, Enter and Esc for an open dialog window: true when the message was
// for one and has been handled.
bool DialogMessage(MSG& msg) {
  // A copy: handling the key may close the window.
  const std::vector<HWND> open = DialogWindows();
  for (HWND form : open) {
    if (msg.hwnd == form || IsChild(form, msg.hwnd))
      return IsDialogMessageW(form, &msg) != FALSE;
  }
  return false;
}

}  // namespace

void AddDialogWindow(HWND hwnd) { DialogWindows().push_back(hwnd); }

void RemoveDialogWindow(HWND hwnd) {
  auto& open = DialogWindows();
  open.erase(std::remove(open.begin(), open.end(), hwnd), open.end());
}

void DispatchOne(MSG& msg) {
  if (DialogMessage(msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

int RunMessageLoop() {
  MSG msg;
  for (;;) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return 1;
    DispatchOne(msg);
  }
}

}  // namespace tarmolin::win32
