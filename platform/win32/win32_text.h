// Text conversions: the program keeps UTF-8; Windows wants UTF-16 for its
// wide calls and the ANSI code page for the tray record.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/win32_sys.h"

namespace tarmolin::win32 {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
// UTF-8 -> an 8-bit code page; a character it lacks becomes the system's
// best fit (ł -> l) or '?'.
std::string ToAnsi(std::string_view utf8, UINT codePage = CP_ACP);
// The system's text for an error code, UTF-8, without the line break.
std::string ErrorText(DWORD code);

}  // namespace tarmolin::win32
