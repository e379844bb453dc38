// What every window class of the backend needs: the module, a class
// registered once, and the object a window was created for.
#pragma once

#include "platform/win32/win32_sys.h"

namespace tarmolin::win32 {

inline HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Registers a class of this module the first time it is asked for: an
// arrow cursor and the dialog colour behind.
inline void RegisterOnce(const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  if (GetClassInfoExW(Instance(), name, &wc)) return;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name;
  RegisterClassExW(&wc);
}

// The object a window was created for (CreateWindowExW's last argument),
// kept in its user data from the first message to the last.
template <typename T>
T* Attached(HWND hwnd, UINT msg, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
  return self;
}

// A user32 call that newer Windows versions have (the per-DPI ones),
// looked up at run time so that the program still starts where it is
// missing; null there.
template <typename F>
F UserCall(const char* name) {
  HMODULE user = GetModuleHandleW(L"user32.dll");
  return user ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(user, name)))
              : nullptr;
}

}  // namespace tarmolin::win32
