// The Win32 backend's factory: the backend's objects, made in order, with
// the design-time icon from the program's resources, and the message loop.
#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <utility>

#include "data/embedded.h"
#include "platform/backend.h"
#include "platform/win32/win32_about.h"
#include "platform/win32/win32_icon.h"
#include "platform/win32/win32_message_loop.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_resource.h"

namespace tarmolin {

namespace {

// The design-time icon from the program's resources; loaded without
// LR_SHARED, so the window owns it and may destroy it like the others. A
// program without the resource (a test build) uses the embedded copy.
win32::Icon DesignIcon() {
  win32::Icon icon(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                                 MAKEINTRESOURCEW(IDI_TARMOLIN),
                                                 IMAGE_ICON, 32, 32, 0)));
  if (!icon) icon = win32::IconFromIcoBytes(kWaitIco, kWaitIco_size, 32);
  return icon;
}

class Win32Backend final : public Backend {
 public:
  explicit Win32Backend(const MainWindowDef& frmMain)
      : window_(platform_, frmMain, DesignIcon()) {}

  Platform& platform() override { return platform_; }
  MainWindow& window() override { return window_; }
  NotifyArea& tray() override { return tray_; }
  FormFactory& forms() override { return forms_; }
  // The window itself receives WM_CLOSE, WM_ENDSESSION and the taskbar's
  // re-creation, and reports them as its events.
  void Connect(MainWindowEvents& events) override { window_.SetEvents(&events); }
  int Run() override { return win32::RunMessageLoop(); }

  const std::string& StartFailure() const { return window_.StartFailure(); }

 private:
  win32::Win32Platform platform_;
  win32::Win32MainWindow window_;
  win32::Win32NotifyArea tray_;
  win32::Win32FormFactory forms_;
};

}  // namespace

std::unique_ptr<Backend> MakeBackend(int&, char**, const MainWindowDef& frmMain) {
  // Before anything could load a DLL.
  win32::LoadDllsFromSystemOnly();
  auto backend = std::make_unique<Win32Backend>(frmMain);
  if (!backend->StartFailure().empty()) {
    backend->platform().Diagnostic("tarmolin: cannot start: cannot create " +
                                   backend->StartFailure());
    return nullptr;
  }
  return backend;
}

}  // namespace tarmolin
