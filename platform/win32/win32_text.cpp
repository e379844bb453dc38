/*
 * Converts between the program's UTF-8 and the UTF-16 and 8-bit code pages Windows wants, and
 * turns system error codes into UTF-8 text. Widen and Encode each call the system twice: once with
 * no buffer to learn the length, then to fill a string of exactly that size. Empty or
 * unconvertible input gives an empty string.
 */
#include "platform/win32/win32_text.h"

#include <cstdio>
#include <iterator>

namespace tarmolin::win32 {

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  // A zero or negative count means the conversion failed, so the result is empty rather than
  // partly filled.
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      out.data(), n);
  return out;
}

namespace {

// UTF-16 -> an 8-bit code page (UTF-8 included).
std::string Encode(std::wstring_view wide, UINT codePage) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(codePage, 0, wide.data(),
                                    static_cast<int>(wide.size()), nullptr, 0,
                                    nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                      out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

std::string Narrow(std::wstring_view wide) { return Encode(wide, CP_UTF8); }

// Goes through UTF-16, since the system converts between 8-bit code pages only by way of wide
// text.
std::string ToAnsi(std::string_view utf8, UINT codePage) {
  return Encode(Widen(utf8), codePage);
}

std::string ErrorText(DWORD code) {
  // A fixed buffer: system messages are short, and nothing is left to free.
  wchar_t buf[512];
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, buf, static_cast<DWORD>(std::size(buf)), nullptr);
  std::string text = n > 0 ? Narrow(std::wstring_view(buf, n)) : std::string();
  // Trims the trailing line break, spaces and full stop that system messages end with.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' ||
                           text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  // A failure that left no error code is no success.
  if (code == 0) return "failed, with no reason given (error 0)";
  char num[32];
  std::snprintf(num, sizeof num, "error %lu", static_cast<unsigned long>(code));
  // A message T for code 2 gives "T (error 2)"; a code with no system message gives just "error
  // 2".
  return text.empty() ? std::string(num) : text + " (" + num + ")";
}

}  // namespace tarmolin::win32
