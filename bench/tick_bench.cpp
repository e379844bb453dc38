// CPU time of one whole tick and of the icon builder alone, on the real Qt
// backend (offscreen), against the floor of writing and reading 766 bytes;
// then what a tray host's fetch of the new pictures after a tick costs, and
// resident and private memory after 10,000 ticks. Prints ratios
// measured in the same run; asserts nothing.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "platform/qt/qt_counter_icon.h"
#include "platform/qt/qt_handles.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_services.h"
#include "tray/frm_main.h"
#include "tests/core/frm_main_probe.h"
#include "tests/support/qt_offscreen.h"

namespace {

double CpuMicros() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

template <typename F>
double PerCall(int n, F f) {
  const double start = CpuMicros();
  for (int i = 0; i < n; ++i) f();
  return (CpuMicros() - start) / n;
}

// The tray shell is not part of the program's own cost; this one only keeps
// the record.
class NullTray final : public tarmolin::NotifyArea {
 public:
  bool Notify(std::uint32_t, const tarmolin::TrayData&) override { return true; }
};

std::pair<long, long> MemoryKiB() {
  std::ifstream in("/proc/self/smaps_rollup");
  std::string line;
  long rss = 0, priv = 0, value = 0;
  char key[64];
  while (std::getline(in, line)) {
    if (std::sscanf(line.c_str(), "%63s %ld", key, &value) != 2) continue;
    if (std::string(key) == "Rss:") rss = value;
    if (std::string(key) == "Private_Clean:" || std::string(key) == "Private_Dirty:") priv += value;
  }
  return {rss, priv};
}

}  // namespace

int main(int argc, char** argv) {
  tarmolin::test::OffscreenApp app(argc, argv);
  tarmolin::test::RuntimeDir runtime("tarmolin-bench");
  if (runtime.path().empty()) return 1;
  tarmolin::qt::QtPlatform platform;
  NullTray tray;
  tarmolin::test::QtProgram program(platform, tray);
  tarmolin::FrmMain& frm = program.frm;
  frm.Form_Load();
  const auto [rssStart, privStart] = MemoryKiB();

  const int n = 3000;
  const std::string dir = runtime.path() + "/";
  const std::string floorFile = dir + "floor.bin";
  unsigned char bytes[766] = {};
  const double floor = PerCall(n, [&] {
    int fd = open(floorFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (write(fd, bytes, sizeof bytes) != sizeof bytes) std::abort();
    close(fd);
    fd = open(floorFile.c_str(), O_RDONLY);
    if (read(fd, bytes, sizeof bytes) != sizeof bytes) std::abort();
    close(fd);
    unlink(floorFile.c_str());
  });
  const double makeIco = PerCall(n, [&] {
    tarmolin::MakeIco({platform.TwipsPerPixelX(), platform.TwipsPerPixelY(), frm, platform.Files(),
                       platform.AppPath(), '/', dir, tarmolin::FrmMainProbe::Tag(frm)});
    unlink((dir + tarmolin::IconFileName(0)).c_str());
  });
  const double tick = PerCall(n, [&] { frm.Timer1_Timer(); });
  // A StatusNotifierItem draws its pictures when a host fetches them after
  // a change, into buffers kept from the change before.
  const QIcon icon = tarmolin::qt::FindIcon(program.window.IconHandle());
  const QList<int> sizes = tarmolin::qt::TraySizes(icon);
  std::vector<uchar> buffer(96 * 96 * 4);
  const double pictures = PerCall(300, [&] {
    for (int size : sizes) tarmolin::qt::PaintTrayIcon(icon, size, buffer.data());
  });
  for (int i = n; i < 10000; ++i) frm.Timer1_Timer();
  const auto [rss10k, priv10k] = MemoryKiB();

  std::printf("tick: %.1f us CPU per whole tick (target < 2000 us)\n", tick);
  std::printf("MakeIco: %.1f us CPU (target < 200 us)\n", makeIco);
  std::printf("StatusNotifierItem pictures: %.1f us CPU for all %lld sizes, once a change when a host fetches them\n",
              pictures, static_cast<long long>(sizes.size()));
  std::printf("floor: %.1f us CPU to write and read 766 bytes -> tick %.1fx, MakeIco %.1fx the floor\n",
              floor, tick / floor, makeIco / floor);
  std::printf("memory (offscreen, in-process): after start rss %ld KiB private %ld KiB; "
              "after 10000 ticks rss %ld KiB private %ld KiB\n",
              rssStart, privStart, rss10k, priv10k);
  runtime.Remove();
  std::fflush(stdout);
  _exit(0);
}
