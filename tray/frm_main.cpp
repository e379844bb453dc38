#include "tray/frm_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace tarmolin {

std::string CounterText(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", value);
  return buf;
}

FrmMain::FrmMain(Platform& platform, NotifyArea& tray, MainWindow& window,
                 std::function<void()> showAbout)
    : platform_(platform),
      tray_(tray),
      window_(window),
      showAbout_(std::move(showAbout)) {}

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
  // The text, one NUL, then spaces to the end of the field; the shell reads
  // up to the NUL.
  const std::string tip = platform_.ToShellText(kTooltip);
  const std::size_t n = std::min(tip.size(), sizeof trayData_.szTip - 1);
  std::memset(trayData_.szTip, ' ', sizeof trayData_.szTip);
  std::memcpy(trayData_.szTip, tip.data(), n);
  trayData_.szTip[n] = '\0';
  tray_.Shell_NotifyIcon(kNimAdd, trayData_);
  platform_.HideFromTaskList();
}

void FrmMain::GetTmp() {
  tmpPath_ = platform_.TempDirectory();
  // No folder at all: leave the path empty so ticks report it, rather than
  // writing into the root of the file system.
  if (!tmpPath_.empty() && tmpPath_.back() != platform_.PathSeparator())
    tmpPath_ += platform_.PathSeparator();
}

void FrmMain::TaskbarCreated() {
  if (closing_) return;
  tray_.Shell_NotifyIcon(kNimAdd, trayData_);
}

void FrmMain::Timer1_Timer() {
  if (closing_) return;
  const double c = std::strtod(tag_.c_str(), nullptr);

  window_.SetBackColor(kWhite);
  window_.Cls();
  window_.PSet(0, 0, kWhite);
  window_.SetFontSize(c > 99 ? 16 : 20);
  window_.SetFontBold(true);
  window_.Print(c == 0 ? std::string("<1") : tag_);
  tag_ = CounterText(c + 1);
  window_.CopyImageToPichook();
  platform_.DoEvents();
  if (closing_) return;

  if (tmpPath_.empty()) GetTmp();
  std::string error;
  if (tmpPath_.empty()) {
    Report(Fault::TempFolder, "no temporary folder");
    return;
  }
  if (!platform_.PrepareTempDirectory(tmpPath_, &error)) {
    Report(Fault::TempFolder, error);
    return;
  }
  const IcoResult made = MakeIco({platform_.TwipsPerPixelX(),
                                  platform_.TwipsPerPixelY(), *this,
                                  platform_.Files(), platform_.AppPath(),
                                  platform_.PathSeparator(), tmpPath_, tag_});
  if (!made.ok()) {
    Report(made.fault == IcoFault::WriteFailed ? Fault::Write : Fault::Head,
           made.detail);
    return;
  }
  if (!window_.LoadIcon(IconFile(), &error)) {
    DelFile(platform_.Files(), IconFile());
    Report(Fault::Load, IconFile() + ": " + error);
    return;
  }
  platform_.DoEvents();
  if (closing_) return;
  trayData_.hIcon = window_.IconHandle();
  if (!tray_.Shell_NotifyIcon(kNimModify, trayData_)) {
    // The shell does not know the icon (no tray yet at start, or the tray
    // went away): register it again with the current count.
    tray_.Shell_NotifyIcon(kNimAdd, trayData_);
  }
  DelFile(platform_.Files(), IconFile());
  ClearFaults();
}

void FrmMain::Report(Fault kind, const std::string& detail) {
  static constexpr const char* kWhat[] = {
      "no usable temporary folder", "icon head unusable",
      "cannot write the icon file", "cannot load the icon file"};
  if (!reported_.insert(kind).second) return;
  platform_.Diagnostic(std::string("tarmolin: ") +
                       kWhat[static_cast<int>(kind)] + " (" + detail +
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

void FrmMain::pichook_MouseMove(int /*button*/, int /*shift*/, double x,
                                double /*y*/) {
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

void FrmMain::mnuAbout_Click() { showAbout_(); }

void FrmMain::mnuZamknij_Click() { Unload(); }

void FrmMain::Unload(int unloadMode) {
  int cancel = 0;
  Form_QueryUnload(cancel, unloadMode);
  Form_Unload(cancel);
}

void FrmMain::Form_QueryUnload(int& /*cancel*/, int /*unloadMode*/) {
  // Closing is never refused. From here on no tick may touch the tray or
  // the icon file again, even one already waiting in the queue.
  closing_ = true;
  trayData_.cbSize = sizeof(TrayData);
  trayData_.hWnd = window_.PichookHWnd();
  trayData_.uID = kTrayId;
  tray_.Shell_NotifyIcon(kNimDelete, trayData_);
}

void FrmMain::Form_Unload(int& /*cancel*/) {
  window_.SetTimerEnabled(false);
  platform_.DoEvents();
  if (!tmpPath_.empty()) DelFile(platform_.Files(), IconFile());
  platform_.DoEvents();
  platform_.EndProcess();
  std::abort();  // EndProcess never returns
}

}  // namespace tarmolin
