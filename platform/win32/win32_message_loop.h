// The program's message loop, with the keyboard handling of the open
// About windows (Tab, Enter, Esc) in it.
#pragma once

#include "platform/win32/win32_sys.h"

namespace tarmolin::win32 {

// A window whose keys the loop gives to the dialog manager while it is
// open; removed before it is destroyed.
void AddDialogWindow(HWND hwnd);
void RemoveDialogWindow(HWND hwnd);

// Takes one message from the queue through the About windows' keyboard
// handling (Tab, Enter, Esc) or the normal translate-and-dispatch.
void DispatchOne(MSG& msg);

// The program's message loop; returns the WM_QUIT code.
int RunMessageLoop();

}  // namespace tarmolin::win32
