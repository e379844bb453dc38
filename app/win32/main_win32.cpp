// app/: the entry points, the only code that knows both the program's own
// windows (tray/, about/) and a backend (platform/). Each makes the backend's
// objects, hands them to FrmMain and FrmAbout, and points the backend's
// events at FrmMain.
//
// Windows entry point: the Win32 runtime around the shared main window.
#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <utility>

#include "about/frm_about.h"
#include "app/win32/win32_resource.h"
#include "data/embedded.h"
#include "platform/win32/win32_about.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_platform.h"
#include "tray/frm_main.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  using namespace tarmolin;
  // Before anything could load a DLL.
  win32::LoadDllsFromSystemOnly();

  win32::Win32Platform platform;
  // The design-time icon from the program's resources; loaded without
  // LR_SHARED, so the window owns it and may destroy it like the others.
  win32::Icon design(static_cast<HICON>(LoadImageW(
      instance, MAKEINTRESOURCEW(IDI_TARMOLIN), IMAGE_ICON, 32, 32, 0)));
  if (!design) design = win32::IconFromIcoBytes(kWaitIco, kWaitIco_size, 32);
  // The timer's period may be shortened for tests of the real program.
  MainWindowDef def = kFrmMain;
  def.timerIntervalMs = TimerIntervalMs();
  win32::Win32MainWindow window(platform, def, std::move(design));
  if (!window.StartFailure().empty()) {
    platform.Diagnostic("tarmolin: cannot start: cannot create " + window.StartFailure());
    return 1;
  }
  win32::Win32NotifyArea tray;
  win32::Win32FormFactory forms;
  FrmAbout about(forms, platform, window.hWnd());
  FrmMain frm(platform, tray, window, [&about] { about.Show(); });
  window.SetEvents(&frm);

  frm.Form_Load();
  return win32::RunMessageLoop();
}
