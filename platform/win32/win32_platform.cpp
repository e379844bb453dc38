#include "platform/win32/win32_platform.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/twips.h"
#include "platform/win32/win32_message_loop.h"
#include "platform/win32/win32_scoped.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window.h"

namespace tarmolin::win32 {

// The record goes to the shell byte for byte: its fields must sit where
// NOTIFYICONDATAA has them, and it must be exactly the first version's size.
static_assert(sizeof(TrayData) == NOTIFYICONDATAA_V1_SIZE);
static_assert(offsetof(TrayData, cbSize) == offsetof(NOTIFYICONDATAA, cbSize));
static_assert(offsetof(TrayData, hWnd) == offsetof(NOTIFYICONDATAA, hWnd));
static_assert(offsetof(TrayData, uID) == offsetof(NOTIFYICONDATAA, uID));
static_assert(offsetof(TrayData, uFlags) == offsetof(NOTIFYICONDATAA, uFlags));
static_assert(offsetof(TrayData, uCallbackMessage) ==
              offsetof(NOTIFYICONDATAA, uCallbackMessage));
static_assert(offsetof(TrayData, hIcon) == offsetof(NOTIFYICONDATAA, hIcon));
static_assert(offsetof(TrayData, szTip) == offsetof(NOTIFYICONDATAA, szTip));
static_assert(sizeof(Handle) == sizeof(HWND) && sizeof(Handle) == sizeof(HICON));
#if defined(_WIN64)
static_assert(sizeof(TrayData) == 104);
#else
static_assert(sizeof(TrayData) == 88);
static_assert(offsetof(TrayData, hWnd) == 4 && offsetof(TrayData, uID) == 8 &&
              offsetof(TrayData, uFlags) == 12 &&
              offsetof(TrayData, uCallbackMessage) == 16 &&
              offsetof(TrayData, hIcon) == 20 && offsetof(TrayData, szTip) == 24);
#endif
static_assert(kNimAdd == NIM_ADD && kNimModify == NIM_MODIFY &&
              kNimDelete == NIM_DELETE);
static_assert(kNifMessage == NIF_MESSAGE && kNifIcon == NIF_ICON &&
              kNifTip == NIF_TIP && kWmMouseMove == WM_MOUSEMOVE);

// --- Win32Files -------------------------------------------------------------

namespace {

std::wstring FinalPath(HANDLE h) {
  std::wstring buf(MAX_PATH, L'\0');
  for (int tries = 0; tries < 4; ++tries) {
    const DWORD n = GetFinalPathNameByHandleW(h, buf.data(),
                                              static_cast<DWORD>(buf.size()),
                                              FILE_NAME_NORMALIZED);
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(n + 1);
  }
  return {};
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Deletes the directory entry `path` itself and nothing it may lead to.
// On Windows a handle opened with FILE_FLAG_OPEN_REPARSE_POINT is the link
// itself. Wine cannot open a Unix symbolic link that way and silently opens
// (and would delete) its target instead; that shows as a handle whose real
// path is not the folder's real path plus the name, and such an entry is
// left alone.
bool DeleteEntry(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  wchar_t* namePart = nullptr;
  DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()),
                             full.data(), &namePart);
  if (n >= full.size()) {
    full.resize(n + 1);
    n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()),
                         full.data(), &namePart);
  }
  if (n == 0 || n >= full.size() || !namePart) return false;
  const std::wstring name(namePart);
  const std::wstring dir = full.substr(0, static_cast<std::size_t>(namePart - full.data()));

  const File file(CreateFileW(
      full.c_str(), DELETE | FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
      nullptr));
  if (!file) return false;
  const File folder(CreateFileW(
      dir.c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) return false;
  std::wstring expected = FinalPath(folder.get());
  if (!expected.empty() && expected.back() != L'\\') expected += L'\\';
  expected += name;
  const std::wstring actual = FinalPath(file.get());
  BY_HANDLE_FILE_INFORMATION info{};
  if (actual.empty() || !SamePath(actual, expected) ||
      !GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  // Through the same handle: nothing can be swapped in between.
  FILE_DISPOSITION_INFO dispose{TRUE};
  return SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose,
                                    sizeof dispose) != 0;
}

// A system error as the user is told it: nothing there, or the system would
// not open it now.
FileFault FaultOf(DWORD err) {
  return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND ||
                 err == ERROR_INVALID_NAME || err == ERROR_BAD_NETPATH
             ? FileFault::Missing
             : FileFault::CannotOpen;
}

}  // namespace

bool Win32Files::Delete(const std::string& path) {
  return DeleteEntry(Widen(path));
}

bool Win32Files::ReadAll(const std::string& path,
                         std::vector<std::uint8_t>& out, std::string* error) {
  out.clear();
  const File h(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) {
    const DWORD err = GetLastError();
    if (error) *error = ErrorText(err);
    readFault_ = FaultOf(err);
    return false;
  }
  // Only a file on a disk: a pipe or a device reads as nothing, or blocks,
  // and must not pass for an empty file.
  if (GetFileType(h.get()) != FILE_TYPE_DISK) {
    if (error) *error = "not a regular file";
    readFault_ = FileFault::Bad;
    return false;
  }
  std::uint8_t buf[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h.get(), buf, sizeof buf, &got, nullptr)) {
      if (error) *error = ErrorText(GetLastError());
      readFault_ = FileFault::CannotOpen;
      return false;
    }
    if (got == 0) break;
    out.insert(out.end(), buf, buf + got);
    // The head is tiny; refuse to slurp something huge by mistake.
    if (out.size() > (1u << 20)) {
      if (error) *error = "file too large";
      readFault_ = FileFault::Bad;
      return false;
    }
  }
  return true;
}

bool Win32Files::WriteNew(const std::string& path,
                          std::span<const std::uint8_t> bytes,
                          std::string* error) {
  const std::wstring wpath = Widen(path);
  // CREATE_NEW refuses anything already at the name; with
  // FILE_FLAG_OPEN_REPARSE_POINT a planted link is never followed either.
  File h(CreateFileW(wpath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                     nullptr));
  if (!h) {
    // Whatever is at the name is not ours: leave it alone.
    if (error) *error = ErrorText(GetLastError());
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    DWORD wrote = 0;
    const DWORD chunk = static_cast<DWORD>(
        std::min<std::size_t>(bytes.size() - done, 1u << 20));
    if (!WriteFile(h.get(), bytes.data() + done, chunk, &wrote, nullptr) ||
        wrote == 0) {
      if (error) *error = wrote == 0 && GetLastError() == 0
                              ? std::string("short write")
                              : ErrorText(GetLastError());
      ok = false;
      break;
    }
    done += wrote;
  }
  if (!h.Close() && ok) {
    if (error) *error = ErrorText(GetLastError());
    ok = false;
  }
  // We created it, so a half-written file is ours to remove.
  if (!ok) DeleteEntry(wpath);
  return ok;
}

// --- Win32Platform ----------------------------------------------------------

void LoadDllsFromSystemOnly() {
  // Looked up: Windows 7 without KB2533623 does not have it.
  using SetDirsFn = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  const auto setDirs = kernel ? reinterpret_cast<SetDirsFn>(reinterpret_cast<void*>(
                                    GetProcAddress(kernel, "SetDefaultDllDirectories")))
                              : nullptr;
  if (!setDirs || !setDirs(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryW(L"");
}

namespace {
int QueryScreenDpi(int which) {
  const WindowDc screen(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen.get(), which) : 0;
  return dpi > 0 ? dpi : 96;
}
}  // namespace

// Read once: the icon builder asks for the screen factors at every tick,
// and a screen DC each time made that most of a tick's cost.
Dpi ScreenDpi() {
  static const Dpi dpi{QueryScreenDpi(LOGPIXELSX), QueryScreenDpi(LOGPIXELSY)};
  return dpi;
}

int WindowDpi(HWND hwnd) {
  // The DPI of the monitor the window is on (Windows 10 1607 and later);
  // elsewhere the system's, which is what the window's DC reports there.
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = UserCall<GetDpiForWindowFn>("GetDpiForWindow");
  if (getDpiForWindow && hwnd) {
    const UINT dpi = getDpiForWindow(hwnd);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return ScreenDpi().y;
}

double Win32Platform::TwipsPerPixelX() const { return PixelsToTwips(1, ScreenDpi().x); }
double Win32Platform::TwipsPerPixelY() const { return PixelsToTwips(1, ScreenDpi().y); }

std::string Win32Platform::AppPath() const {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(),
                                       static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);  // truncated: long path
  }
  const std::size_t slash = buf.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  buf.resize(slash);
  return Narrow(buf);
}

std::string Win32Platform::TempDirectory() {
  wchar_t buf[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  folderFault_ = FileFault::Missing;
  if (n == 0 || n > MAX_PATH + 1) return {};
  return Narrow(std::wstring_view(buf, n));
}

bool Win32Platform::PrepareTempDirectory(const std::string& dir,
                                         std::string* error) {
  // %TEMP% is the user's own folder on Windows; it only has to be there.
  const DWORD attrs = GetFileAttributesW(Widen(dir).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    if (error) *error = dir + ": " + ErrorText(err);
    folderFault_ = FaultOf(err);
    return false;
  }
  if (!(attrs & FILE_ATTRIBUTE_DIRECTORY)) {
    if (error) *error = dir + ": not a folder";
    folderFault_ = FileFault::Bad;
    return false;
  }
  return true;
}

std::string Win32Platform::ToShellText(std::string_view utf8) const {
  // The tray record carries 8-bit text, which the shell reads in the
  // process's ANSI code page: UTF-8 where the manifest's activeCodePage is
  // honoured (Windows 10 1903 and later), the system's before.
  return ToAnsi(utf8, CP_ACP);
}

void Win32Platform::DoEvents() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Leave it for the main loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    DispatchOne(msg);
  }
}

void Win32Platform::EndProcess() { ExitProcess(0); }

void Win32Platform::Diagnostic(std::string_view line) {
  std::string text(line);
  text += "\n";
  OutputDebugStringA(text.c_str());
}

void Win32Platform::OpenUrl(Handle owner, const std::string& url) {
  // Nothing is reported back: with no browser there is nothing to do.
  (void)ShellExecuteA(reinterpret_cast<HWND>(owner), "open", url.c_str(), "",
                      "", SW_SHOWNORMAL);
}

// --- Win32NotifyArea --------------------------------------------------------

bool Win32NotifyArea::Notify(std::uint32_t op,
                                       const TrayData& data) {
  NOTIFYICONDATAA nid;
  std::memset(&nid, 0, sizeof nid);
  // Same layout (see the assertions above); cbSize tells the shell which.
  std::memcpy(&nid, &data, sizeof data);
  return Shell_NotifyIconA(op, &nid) != FALSE;
}

}  // namespace tarmolin::win32
