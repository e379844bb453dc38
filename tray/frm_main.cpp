#include "tray/frm_main.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "icon/count_art.h"
#include "tray/count_words.h"

namespace tarmolin {

std::string CounterText(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", value);
  return buf;
}

int TimerIntervalMs() {
  const char* env = std::getenv("TARMOLIN_TEST_TICK_MS");
  if (!env || !*env) return kFrmMain.timerIntervalMs;
  char* end = nullptr;
  const long ms = std::strtol(env, &end, 10);
  if (*end != '\0' || ms < 10 || ms > kFrmMain.timerIntervalMs)
    return kFrmMain.timerIntervalMs;
  return static_cast<int>(ms);
}

FrmMain::FrmMain(Platform& platform, NotifyArea& tray, MainWindow& window,
                 std::function<void()> showAbout)
    : platform_(platform),
      tray_(tray),
      window_(window),
      showAbout_(std::move(showAbout)) {
  // mnuPopUp is part of the window's definition: trays that draw their own
  // menus get it from the start.
  tray_.SetHostMenu({kMenuAbout, kMenuClose},
                    [this](int item) { HostMenu_Click(item); });
}

void FrmMain::Form_Load() {
  DoTraja();
  GetTmp();
  platform_.DoEvents();
  Timer1_Timer();
}

void FrmMain::DoTraja() {
  trayData_.cbSize = sizeof(TrayData);
  trayData_.hWnd = window_.PichookHWnd();
  trayData_.uID = kTrayId;
  trayData_.uFlags = kNifMessage | kNifIcon | kNifTip;
  trayData_.uCallbackMessage = kWmMouseMove;
  trayData_.hIcon = window_.IconHandle();
  SetTip(kTooltip);
  tray_.Notify(kNimAdd, trayData_);
  // Out of the task list already: each backend makes the hidden window as
  // a tool window.
}

void FrmMain::SetTip(const std::string& utf8) {
  // The text, one NUL, then spaces to the end of the field; the shell reads
  // up to the NUL.
  const std::string tip = platform_.ToShellText(utf8);
  const std::size_t n = std::min(tip.size(), sizeof trayData_.szTip - 1);
  std::memset(trayData_.szTip, ' ', sizeof trayData_.szTip);
  std::memcpy(trayData_.szTip, tip.data(), n);
  trayData_.szTip[n] = '\0';
}

void FrmMain::SetUsualTip(double shown) {
  // Under the usual line the count in words ("\n" starts a second line on
  // Windows and in the Linux backend), if both fit the field in the
  // shell's encoding; they do for every count of up to ten digits.
  const std::string both = std::string(kTooltip) + "\n" + CountWords(shown);
  if (platform_.ToShellText(both).size() < sizeof trayData_.szTip) SetTip(both);
  else SetTip(kTooltip);
}

void FrmMain::GetTmp() {
  iconName_ = IconFileName(platform_.ProcessId());
  tmpPath_ = platform_.TempDirectory();
  // No folder at all: leave the path empty so ticks report it, rather than
  // writing into the root of the file system.
  if (!tmpPath_.empty() && tmpPath_.back() != platform_.PathSeparator())
    tmpPath_ += platform_.PathSeparator();
}

void FrmMain::TaskbarCreated() {
  if (closing_) return;
  // The icon the window holds now: it may have been drawn again for the
  // new tray's size.
  trayData_.hIcon = window_.IconHandle();
  tray_.Notify(kNimAdd, trayData_);
}

void FrmMain::IconRemade() {
  // Nothing to refresh before the icon is registered or once it is gone.
  if (closing_ || trayData_.cbSize == 0) return;
  trayData_.hIcon = window_.IconHandle();
  if (!tray_.Notify(kNimModify, trayData_)) tray_.Notify(kNimAdd, trayData_);
}

void FrmMain::Timer1_Timer() {
  if (closing_ || tickDepth_ >= kMaxTickDepth) return;
  ++tickDepth_;
  Tick();
  --tickDepth_;
}

void FrmMain::Tick() {
  const double c = std::strtod(tag_.c_str(), nullptr);

  window_.SetBackColor(kWhite);
  window_.Cls();
  window_.PSet(0, 0, kWhite);
  window_.SetFontSize(c > 99 ? 16 : 20);
  window_.SetFontBold(true);
  const std::string shown = c == 0 ? std::string("<1") : tag_;
  window_.Print(shown);
  tag_ = CounterText(c + 1);
  window_.CopyImageToPichook();
  pichookText_ = shown;
  drawn_ = c;
  platform_.DoEvents();
  if (closing_) return;

  if (tmpPath_.empty()) GetTmp();
  std::string error;
  const auto folderFault = [this] {
    switch (platform_.TempFolderFault()) {
      case FileFault::Missing: return Fault::TempFolderMissing;
      case FileFault::Bad: return Fault::TempFolderBad;
      case FileFault::CannotOpen: break;
    }
    return Fault::TempFolderOpen;
  };
  if (tmpPath_.empty()) {
    Report(folderFault(), "no temporary folder");
    return;
  }
  if (!platform_.PrepareTempDirectory(tmpPath_, &error)) {
    Report(folderFault(), error);
    return;
  }
  const IcoResult made = MakeIco({platform_.TwipsPerPixelX(),
                                  platform_.TwipsPerPixelY(), *this,
                                  platform_.Files(), platform_.AppPath(),
                                  platform_.PathSeparator(), tmpPath_, tag_,
                                  iconName_});
  if (!made.ok()) {
    Fault kind = Fault::Write;
    if (made.fault == IcoFault::HeadWrongSize) kind = Fault::HeadBad;
    if (made.fault == IcoFault::HeadUnreadable) {
      switch (platform_.Files().ReadFault()) {
        case FileFault::Missing: kind = Fault::HeadMissing; break;
        case FileFault::Bad: kind = Fault::HeadBad; break;
        case FileFault::CannotOpen: kind = Fault::HeadOpen; break;
      }
    }
    Report(kind, made.detail);
    return;
  }
  // The tray shows the icon at sizes of its own; each is drawn for itself,
  // from the count pichook holds now, as the file was: a tick nested in
  // the events above has drawn over this tick's count.
  window_.SetIconPainter(CountPainter(pichookText_, made.digitCode));
  if (!window_.LoadIconFile(IconFile(), &error)) {
    DelFile(platform_.Files(), IconFile());
    Report(Fault::Load, IconFile() + ": " + error);
    return;
  }
  platform_.DoEvents();
  if (closing_) return;
  trayData_.hIcon = window_.IconHandle();
  // The refresh carries the count in words, and the usual text again
  // after a fault. The count is the latest drawing's, which a tick nested
  // in this one's pending events may have replaced along with the icon.
  SetUsualTip(drawn_);
  if (!tray_.Notify(kNimModify, trayData_)) {
    // The shell does not know the icon (no tray yet at start, or the tray
    // went away): register it again with the current count.
    tray_.Notify(kNimAdd, trayData_);
  }
  DelFile(platform_.Files(), IconFile());
  ClearFaults();
}

void FrmMain::Report(Fault kind, const std::string& detail) {
  struct Said {
    Fault kind;
    const char* what;  // for the diagnostics
    const char* tip;   // for the user
  };
  static constexpr Said kSaid[] = {
      {Fault::TempFolderMissing, "no usable temporary folder", kFaultTempFolder},
      {Fault::TempFolderBad, "no usable temporary folder", kFaultTempFolderBad},
      {Fault::TempFolderOpen, "cannot open the temporary folder", kFaultTempFolderOpen},
      {Fault::HeadMissing, "icon head unusable", kFaultHeadMissing},
      {Fault::HeadBad, "icon head unusable", kFaultHeadBad},
      {Fault::HeadOpen, "cannot open the icon head", kFaultHeadOpen},
      {Fault::Write, "cannot write the icon file", kFaultWrite},
      {Fault::Load, "cannot load the icon file", kFaultLoad},
  };
  const Said& said = *std::find_if(std::begin(kSaid), std::end(kSaid),
                                   [kind](const Said& s) { return s.kind == kind; });
  // The user sees it too: the tooltip names the fault, with the icon the
  // tray already shows. Sent only when the text changes.
  const TrayData before = trayData_;
  SetTip(std::string(kFaultTipPrefix) + said.tip);
  if (std::memcmp(before.szTip, trayData_.szTip, sizeof trayData_.szTip) != 0)
    tray_.Notify(kNimModify, trayData_);
  if (!reported_.insert(kind).second) return;
  platform_.Diagnostic(std::string("tarmolin: ") + said.what + " (" + detail +
                       "); keeping the previous icon");
}

void FrmMain::ClearFaults() {
  if (reported_.empty()) return;
  reported_.clear();
  platform_.Diagnostic("tarmolin: icon updated again, count " + tag_);
}

Colour FrmMain::Point(double x, double y) const {
  return window_.PichookPoint(x, y);
}

void FrmMain::pichook_MouseMove(double x) {
  trayMsg_ = static_cast<std::int32_t>(
      RoundHalfEven(x / platform_.TwipsPerPixelX()));
  // Once closing has begun the icon is gone: a click still waiting in the
  // queue opens nothing.
  if (busy_ || closing_) return;
  busy_ = true;
  switch (trayMsg_) {
    case kWmLButtonDblClk:
      showAbout_();
      break;
    case kWmRButtonUp: {
      const int chosen = window_.PopupMenu({kMenuAbout, kMenuClose});
      if (chosen == 0) mnuAbout_Click();
      if (chosen == 1) mnuZamknij_Click();
      break;
    }
    default:
      break;
  }
  busy_ = false;
}

// A host-drawn menu is the kWmRButtonUp path with the waiting done by the host: the
// handler never sees the menu open, only the choice, which arrives later as
// an event of its own. So the choice takes the handler's place: dropped
// while Busy is set (the program's own menu is open, or a tray message is
// being acted on further out), otherwise run once with Busy set, nested in
// a tick if a tick is letting events run, as a tray message would be.
void FrmMain::HostMenu_Click(int item) {
  // A choice still queued when closing began acts no more than a queued
  // click would.
  if (busy_ || closing_) return;
  busy_ = true;
  if (item == 0) mnuAbout_Click();
  if (item == 1) mnuZamknij_Click();
  busy_ = false;
}

void FrmMain::mnuAbout_Click() { showAbout_(); }

void FrmMain::mnuZamknij_Click() { Unload(); }

void FrmMain::Unload() {
  // The first close's unload lets pending events run, and a second close
  // (two WM_CLOSE, a signal during a menu close) may be among them: the
  // icon is removed once, and the first unload ends the process.
  if (closing_) return;
  Form_QueryUnload();
  Form_Unload();
}

void FrmMain::Form_QueryUnload() {
  // Closing is never refused. From here on no tick may touch the tray or
  // the icon file again, even one already waiting in the queue.
  closing_ = true;
  trayData_.cbSize = sizeof(TrayData);
  trayData_.hWnd = window_.PichookHWnd();
  trayData_.uID = kTrayId;
  tray_.Notify(kNimDelete, trayData_);
}

void FrmMain::Form_Unload() {
  window_.SetTimerEnabled(false);
  platform_.DoEvents();
  if (!tmpPath_.empty()) DelFile(platform_.Files(), IconFile());
  platform_.DoEvents();
  platform_.EndProcess();
  std::abort();  // EndProcess never returns
}

}  // namespace tarmolin
