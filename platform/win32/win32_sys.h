// The Windows headers, tamed: no min/max macros, and the A/W macros that
// collide with the names of the program's own interfaces are removed.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <shellapi.h>

// MainWindow::LoadIcon and NotifyArea::Shell_NotifyIcon are the program's
// own; the code here calls the system's LoadImageW and Shell_NotifyIconA.
#undef LoadIcon
#undef Shell_NotifyIcon
