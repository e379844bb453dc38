// The real Win32 backend as the long-run and fault tests drive it: the
// platform with its icon files watched, the real shell with its answers
// counted, a private temporary folder, and what the process holds.
#pragma once

#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "tests/win32/gui_counts.h"

namespace tarmolin::win32::test {

// Win32Platform itself, with the icon files it writes kept for inspection,
// its diagnostics kept for the test, and a hook before each "let pending
// events run" step.
class WatchedPlatform final : public Platform, public FileSystem {
 public:
  Win32Platform real;
  std::vector<std::uint8_t> lastWritten;
  long writes = 0;
  std::vector<std::string> diagnostics;
  long doEventsCalls = 0;
  // Runs once, before the next DoEvents pumps the queue.
  std::function<void()> beforeDoEvents;

  double TwipsPerPixelX() const override { return real.TwipsPerPixelX(); }
  double TwipsPerPixelY() const override { return real.TwipsPerPixelY(); }
  std::string AppPath() const override { return real.AppPath(); }
  char PathSeparator() const override { return real.PathSeparator(); }
  std::string TempDirectory() override { return real.TempDirectory(); }
  bool PrepareTempDirectory(const std::string& d, std::string* e) override {
    return real.PrepareTempDirectory(d, e);
  }
  std::string ToShellText(std::string_view t) const override {
    return real.ToShellText(t);
  }
  void HideFromTaskList() override { real.HideFromTaskList(); }
  void DoEvents() override {
    ++doEventsCalls;
    if (beforeDoEvents) {
      auto hook = std::move(beforeDoEvents);
      beforeDoEvents = nullptr;
      hook();
    }
    real.DoEvents();
  }
  [[noreturn]] void EndProcess() override {
    // Nothing in these tests closes the program: getting here is a fault,
    // and the exit code makes the test fail.
    std::fprintf(stderr, "FAIL: the program unloaded itself\n");
    std::fflush(stderr);
    ExitProcess(3);
  }
  void Diagnostic(std::string_view line) override {
    diagnostics.emplace_back(line);
  }
  void OpenUrl(Handle, const std::string&) override {}
  FileSystem& Files() override { return *this; }

  bool Delete(const std::string& p) override { return real.Files().Delete(p); }
  bool ReadAll(const std::string& p, std::vector<std::uint8_t>& out,
               std::string* e) override {
    return real.Files().ReadAll(p, out, e);
  }
  bool WriteNew(const std::string& p, std::span<const std::uint8_t> b,
                std::string* e) override {
    const bool ok = real.Files().WriteNew(p, b, e);
    if (ok) {
      ++writes;
      lastWritten.assign(b.begin(), b.end());
    }
    return ok;
  }
};

// The real shell (Shell_NotifyIconA through Win32NotifyArea), with its
// answers counted per operation and the last record kept. Nothing grows.
class CountingShell final : public NotifyArea {
 public:
  Win32NotifyArea real;
  long ok[3] = {}, failed[3] = {};
  TrayData last{};

  bool Shell_NotifyIcon(std::uint32_t op, const TrayData& d) override {
    const bool done = real.Shell_NotifyIcon(op, d);
    if (op < 3) ++(done ? ok : failed)[op];
    last = d;
    return done;
  }
};

// A temporary folder of the test's own, made the process's %TMP% and
// %TEMP% so that the backend's own GetTempPathW finds it; removed with
// whatever is left in it.
class PrivateTemp {
 public:
  explicit PrivateTemp(const std::string& name) {
    wchar_t base[MAX_PATH + 2];
    GetTempPathW(MAX_PATH + 1, base);
    dir_ = std::wstring(base) + L"tarmolin-" + Widen(name) + L"-" +
           std::to_wstring(GetCurrentProcessId());
    Empty();
    CreateDirectoryW(dir_.c_str(), nullptr);
    for (const wchar_t* var : {L"TMP", L"TEMP"}) {
      wchar_t old[MAX_PATH + 2] = {};
      saved_.emplace_back(var, GetEnvironmentVariableW(var, old, MAX_PATH + 1)
                                   ? std::wstring(old)
                                   : std::wstring());
      SetEnvironmentVariableW(var, dir_.c_str());
    }
  }
  ~PrivateTemp() {
    for (const auto& [var, value] : saved_)
      SetEnvironmentVariableW(var.c_str(), value.empty() ? nullptr : value.c_str());
    Empty();
    RemoveDirectoryW(dir_.c_str());
  }
  PrivateTemp(const PrivateTemp&) = delete;
  PrivateTemp& operator=(const PrivateTemp&) = delete;

  std::string Dir() const { return Narrow(dir_); }
  // Names of the entries in the folder, "." and ".." left out.
  std::vector<std::string> Entries() const {
    std::vector<std::string> out;
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((dir_ + L"\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
      const std::wstring n = f.cFileName;
      if (n != L"." && n != L"..") out.push_back(Narrow(n));
    } while (FindNextFileW(h, &f));
    FindClose(h);
    return out;
  }

 private:
  void Empty() const {
    for (const std::string& n : Entries())
      DeleteFileW((dir_ + L"\\" + Widen(n)).c_str());
  }
  std::wstring dir_;
  std::vector<std::pair<std::wstring, std::wstring>> saved_;
};

struct Memory {
  // Private bytes and working set. Wine reports the working set (the Unix
  // process's resident memory) but no private bytes; there the private
  // figure is the Unix process's anonymous resident memory, read from
  // /proc through drive Z:, which also holds what Wine's own GDI and USER
  // code allocates on its Unix side.
  std::uint64_t privateBytes = 0, workingSet = 0;
  // Bytes in use in the process's Windows heaps: the program's own
  // allocations, to the byte.
  std::uint64_t heapInUse = 0;
};

// A "Name:   123 kB" line of /proc/self/status, in bytes; 0 without /proc.
inline std::uint64_t UnixStatusBytes(const char* name) {
  HANDLE h = CreateFileW(L"Z:\\proc\\self\\status", GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  std::string text;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) text.append(buf, got);
  CloseHandle(h);
  const std::string key = std::string("\n") + name + ":";
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return 0;
  return std::strtoull(text.c_str() + at + key.size(), nullptr, 10) * 1024;
}

inline Memory MeasureMemory() {
  Memory m;
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  if (GetProcessMemoryInfo(GetCurrentProcess(),
                           reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                           sizeof pmc)) {
    m.privateBytes = pmc.PrivateUsage;
    m.workingSet = pmc.WorkingSetSize;
  }
  if (m.privateBytes == 0) m.privateBytes = UnixStatusBytes("RssAnon");
  std::vector<HANDLE> heaps(64);
  DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
  if (n > heaps.size()) {
    heaps.resize(n);
    n = GetProcessHeaps(n, heaps.data());
  }
  heaps.resize(std::min<std::size_t>(n, heaps.size()));
  for (HANDLE heap : heaps) {
    if (!HeapLock(heap)) continue;
    PROCESS_HEAP_ENTRY e{};
    while (HeapWalk(heap, &e))
      if (e.wFlags & PROCESS_HEAP_ENTRY_BUSY) m.heapInUse += e.cbData;
    HeapUnlock(heap);
  }
  return m;
}

struct Objects {
  long gdi = 0;      // GDI objects
  long icons = 0;    // icons (all USER objects where the system counts them)
  long windows = 0;  // windows of this process
  long menus = 0;
};

// Windows and menus are found like icons and GDI objects in gui_counts:
// every handle slot is probed, a zero high word matching whatever sits there.
inline Objects CountObjects() {
  const GuiCounts gui = CountGuiObjects();
  Objects o;
  o.gdi = gui.gdi;
  o.icons = gui.user;
  const DWORD self = GetCurrentProcessId();
  for (std::uintptr_t slot = 0x20; slot <= 0xFFFE; slot += 2) {
    const auto h = reinterpret_cast<HWND>(slot);
    DWORD pid = 0;
    if (IsWindow(h) && GetWindowThreadProcessId(h, &pid) && pid == self)
      ++o.windows;
    if (IsMenu(reinterpret_cast<HMENU>(slot))) ++o.menus;
  }
  return o;
}

// Seconds since some fixed point, for the figures printed (never asserted).
inline double Seconds() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

}  // namespace tarmolin::win32::test
