// tray/: the hidden main window frmMain: start-up, the minute tick, the
// tray icon's life, the tray messages and the popup menu, and shut-down.
// It draws, reads files and talks to the tray only through platform/'s
// interfaces; the backend reports the window's events back through
// MainWindowEvents, which FrmMain implements.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "icon/ico.h"
#include "platform/platform.h"
#include "platform/window_def.h"

namespace tarmolin {

// The window's fixed definition (lengths in twips).
inline constexpr MainWindowDef kFrmMain{
    "T",  150,  435,  4680, 3810,  // title, left, top, width, height
    2880, 1200, 615,  555,         // pichook: left, top, width, height
    59990};                        // Timer1's interval, ms

// The tooltip's first line; each tick puts the count in words under it.
inline constexpr const char* kTooltip =
    "Tarmolin - tyle minut tw\xC3\xB3j komputer \"chodzi\"";
// While ticks fail the tooltip says why, in place of the usual text: the
// two together would not fit the record's 63 characters. Each fits them in
// UTF-8 as well as in the shell's 8-bit code page.
inline constexpr const char* kFaultTipPrefix = "Tarmolin - ";
inline constexpr const char* kFaultTempFolder =
    "b\xC5\x82\xC4\x85" "d: brak folderu tymczasowego";
inline constexpr const char* kFaultTempFolderBad =
    "b\xC5\x82\xC4\x85" "d: z\xC5\x82y folder tymczasowy";
inline constexpr const char* kFaultTempFolderOpen =
    "b\xC5\x82\xC4\x85" "d: nie mo\xC5\xBCna otworzy\xC4\x87 folderu tymczasowego";
inline constexpr const char* kFaultHeadMissing =
    "b\xC5\x82\xC4\x85" "d: brak pliku h.dat";
// h.dat is there but unusable: of the wrong size, or not a regular file.
inline constexpr const char* kFaultHeadBad =
    "b\xC5\x82\xC4\x85" "d: z\xC5\x82y plik h.dat";
inline constexpr const char* kFaultHeadOpen =
    "b\xC5\x82\xC4\x85" "d: nie mo\xC5\xBCna otworzy\xC4\x87 pliku h.dat";
inline constexpr const char* kFaultWrite =
    "b\xC5\x82\xC4\x85" "d: nie mo\xC5\xBCna zapisa\xC4\x87 ikony";
inline constexpr const char* kFaultLoad =
    "b\xC5\x82\xC4\x85" "d: nie mo\xC5\xBCna wczyta\xC4\x87 ikony";
inline constexpr const char* kMenuAbout = "O programie";
inline constexpr const char* kMenuClose = "Zamknij program";
inline constexpr std::uint32_t kTrayId = 1;
// How many ticks may be running at once, one inside another's
// pending-events steps. The real timer queues at most one event a minute,
// so in practice a tick nests one deep: the load's own tick or a tick whose
// steps run a tray menu can hold one more inside. Three leaves room for
// both at once; anything deeper is another program posting timer messages,
// and without a limit that nests until the stack runs out. A tick that
// would start deeper is dropped.
inline constexpr int kMaxTickDepth = 3;

// The timer's period: 59,990 ms. For tests of the real program only, the
// environment variable TARMOLIN_TEST_TICK_MS (10 to 59990) shortens it;
// any other value is ignored.
int TimerIntervalMs();

// Turns a whole number into the counter's text: plain digits, no separators.
std::string CounterText(double value);

class FrmMain final : public PictureReader, public MainWindowEvents {
 public:
  // showAbout opens the About window (or brings the open one to the front).
  FrmMain(Platform& platform, NotifyArea& tray, MainWindow& window,
          std::function<void()> showAbout);

  void Form_Load();
  // Window events, raised by the backend.
  void Timer1_Timer() override;
  // x: the tray's mouse message number, in twips.
  void pichook_MouseMove(double x) override;
  void TaskbarCreated() override;
  void IconRemade() override;
  // Closing the window for any reason: query-unload, then unload, which
  // ends the process. A close that arrives while one is under way returns
  // at once; the first one ends the process.
  void Unload() override;
  void Form_QueryUnload();
  [[noreturn]] void Form_Unload();

  void DoTraja();
  void GetTmp();
  void mnuAbout_Click();
  void mnuZamknij_Click();
  // An item chosen in the menu a tray host drew itself; guarded by Busy
  // and by closing as a tray message is.
  void HostMenu_Click(int item);

  // pichook's picture, read by the icon builder.
  Colour Point(double x, double y) const override;

 private:
  // Tests and benchmarks read the state (tests/core/frm_main_probe.h).
  friend struct FrmMainProbe;

  // A tick that failed keeps the previous icon; each kind of failure is
  // reported once until a tick succeeds again, and the tooltip names the
  // latest one meanwhile.
  enum class Fault {
    TempFolderMissing, TempFolderBad, TempFolderOpen,
    HeadMissing, HeadBad, HeadOpen, Write, Load
  };
  void Report(Fault kind, const std::string& detail);
  void ClearFaults();
  // szTip <- the text, one NUL, spaces to the end of the field.
  void SetTip(const std::string& utf8);
  // The usual text with the count a tick drew, in words, under it. A
  // fault's text stays alone: the cause matters more, and the longest
  // leaves no room.
  void SetUsualTip(double shown);
  void Tick();
  std::string IconFile() const { return tmpPath_ + iconName_; }

  Platform& platform_;
  NotifyArea& tray_;
  MainWindow& window_;
  std::function<void()> showAbout_;

  std::string tag_ = "0";
  std::string pichookText_;  // the count pichook's picture shows
  double drawn_ = 0;  // the same count, for its words
  std::string tmpPath_;
  TrayData trayData_{};
  bool busy_ = false;
  bool closing_ = false;
  int tickDepth_ = 0;
  std::string iconName_;
  std::int32_t trayMsg_ = 0;
  std::set<Fault> reported_;
};

}  // namespace tarmolin
