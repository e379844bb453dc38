// CPU time of one whole tick and of the icon builder alone, on the real
// Win32 backend in-process, against the floor of writing and reading 766
// bytes through the same calls the backend uses (CreateFile, WriteFile,
// ReadFile, DeleteFile); then memory after start and after 10,000 ticks.
// Prints figures measured in this run; asserts nothing.
//
// CPU time is the process's user + kernel time (GetProcessTimes). Under
// Wine part of every file and window call is spent in wineserver, another
// process, so the wall time (QueryPerformanceCounter) is printed as well.
#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <psapi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/embedded.h"
#include "icon/ico.h"
#include "platform/win32/win32_icon.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_platform.h"
#include "tray/frm_main.h"
#include "tests/core/frm_main_probe.h"

namespace {

using namespace tarmolin;

double CpuMicros() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  auto us = [](const FILETIME& t) {
    return ((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 10.0;
  };
  return us(kernel) + us(user);
}

double WallMicros() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) * 1e6 / static_cast<double>(f.QuadPart);
}

struct Cost {
  double cpu, wall;  // microseconds per call
  int calls;
};

// Enough calls for about a second of work, so that the clock's resolution
// does not matter.
template <typename F>
Cost Measure(F f) {
  const double probeStart = WallMicros();
  for (int i = 0; i < 20; ++i) f();
  const double probe = std::max(1.0, (WallMicros() - probeStart) / 20);
  const int n = static_cast<int>(std::clamp(1e6 / probe, 200.0, 200000.0));
  const double cpu0 = CpuMicros(), wall0 = WallMicros();
  for (int i = 0; i < n; ++i) f();
  return {(CpuMicros() - cpu0) / n, (WallMicros() - wall0) / n, n};
}

// The shell is not part of the program's own cost; this one only keeps the
// record.
class NullTray final : public NotifyArea {
 public:
  bool Notify(std::uint32_t, const TrayData&) override { return true; }
};

struct Memory {
  // GetProcessMemoryInfo; Wine reports the working set (the process's
  // resident memory) and leaves PrivateUsage at 0.
  std::uint64_t workingSetKiB = 0, privateUsageKiB = 0;
};

Memory MeasureMemory() {
  Memory m;
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                           sizeof pmc)) {
    m.workingSetKiB = pmc.WorkingSetSize / 1024;
    m.privateUsageKiB = pmc.PrivateUsage / 1024;
  }
  return m;
}

// With --hold: says where it is and waits for a line on stdin, so that a
// script can read this process's memory from outside (under Wine, from the
// Linux side: Z:\proc\self would be wineserver's, not ours).
void Hold(bool hold, const char* label) {
  if (!hold) return;
  std::printf("HOLD %s\n", label);
  std::fflush(stdout);
  char line[16];
  if (!std::fgets(line, sizeof line, stdin)) return;
}

// A temporary folder of the bench's own, made %TMP% and %TEMP% so that the
// backend's GetTempPathW finds it.
std::wstring PrivateTemp() {
  wchar_t base[MAX_PATH + 2];
  GetTempPathW(MAX_PATH + 1, base);
  std::wstring dir = std::wstring(base) + L"tarmolin-bench-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(dir.c_str(), nullptr);
  SetEnvironmentVariableW(L"TMP", dir.c_str());
  SetEnvironmentVariableW(L"TEMP", dir.c_str());
  return dir + L"\\";
}

}  // namespace

int main(int argc, char** argv) {
  const bool hold = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
  const std::wstring temp = PrivateTemp();
  win32::Win32Platform platform;
  win32::Win32MainWindow window(platform, kFrmMain, win32::IconFromIcoBytes(kWaitIco, kWaitIco_size, 32));
  NullTray tray;
  FrmMain frm(platform, tray, window, [] {});
  window.SetEvents(&frm);
  frm.Form_Load();
  // The bench calls the tick itself; the minute timer stays out of it.
  window.SetTimerEnabled(false);
  const Memory atStart = MeasureMemory();
  Hold(hold, "start");
  int ticks = 1;  // Form_Load's own

  const std::wstring floorFile = temp + L"floor.bin";
  unsigned char bytes[766] = {};
  const Cost floor = Measure([&] {
    DWORD done = 0;
    HANDLE h = CreateFileW(floorFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || !WriteFile(h, bytes, sizeof bytes, &done, nullptr) ||
        done != sizeof bytes)
      std::abort();
    CloseHandle(h);
    h = CreateFileW(floorFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE || !ReadFile(h, bytes, sizeof bytes, &done, nullptr) ||
        done != sizeof bytes)
      std::abort();
    CloseHandle(h);
    DeleteFileW(floorFile.c_str());
  });
  const std::string icoName = IconFileName(0);  // ASCII
  const std::wstring icoFile = temp + std::wstring(icoName.begin(), icoName.end());
  const Cost makeIco = Measure([&] {
    const IcoResult r = MakeIco({platform.TwipsPerPixelX(), platform.TwipsPerPixelY(), frm,
                                 platform.Files(), platform.AppPath(), '\\', FrmMainProbe::TmpPath(frm),
                                 FrmMainProbe::Tag(frm)});
    if (!r.ok()) std::abort();
    DeleteFileW(icoFile.c_str());
  });
  const Cost tick = Measure([&] {
    frm.Timer1_Timer();
    ++ticks;
  });
  while (ticks < 10000) {
    frm.Timer1_Timer();
    ++ticks;
  }
  const Memory after = MeasureMemory();

#if defined(_WIN64)
  const char* arch = "win64";
#else
  const char* arch = "win32";
#endif
  std::printf("%s tick: %.1f us CPU per whole tick (wall %.1f us, %d calls) (target < 2000 us)\n",
              arch, tick.cpu, tick.wall, tick.calls);
  std::printf("%s MakeIco: %.1f us CPU (wall %.1f us, %d calls) (target < 200 us)\n", arch,
              makeIco.cpu, makeIco.wall, makeIco.calls);
  std::printf("%s floor: %.1f us CPU (wall %.1f us) to write and read 766 bytes -> "
              "tick %.1fx, MakeIco %.1fx the floor (CPU); wall %.1fx, %.1fx\n",
              arch, floor.cpu, floor.wall, tick.cpu / floor.cpu, makeIco.cpu / floor.cpu,
              tick.wall / floor.wall, makeIco.wall / floor.wall);
  std::printf("%s memory (GetProcessMemoryInfo, in-process, NullTray): working set %llu KiB "
              "after start, %llu KiB after %d ticks (private bytes: %llu, %llu KiB)\n",
              arch, static_cast<unsigned long long>(atStart.workingSetKiB),
              static_cast<unsigned long long>(after.workingSetKiB), ticks,
              static_cast<unsigned long long>(atStart.privateUsageKiB),
              static_cast<unsigned long long>(after.privateUsageKiB));
  std::fflush(stdout);
  // Last: a reader that waits for this line needs no end of file (under
  // Wine a process this one started may still hold the output open).
  Hold(hold, "end");

  DeleteFileW(icoFile.c_str());
  RemoveDirectoryW(temp.substr(0, temp.size() - 1).c_str());
  // The window goes with the process; there is no tray icon to tidy.
  ExitProcess(0);
}
