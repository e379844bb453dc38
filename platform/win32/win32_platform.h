// platform/win32/: the Windows backend, plain Win32. This header: application
// services, files and the notification area; win32_main_window.h the hidden
// main window, win32_about.h windows built from form definitions,
// win32_icon.h icons from .ico bytes, win32_message_loop.h the loop,
// platform/form_layout.h their geometry at a DPI, win32_scoped.h the owners of every
// handle held. Events go back up only through MainWindowEvents and
// FormEvents; win32_backend.cpp makes the objects and app/main.cpp wires
// them.
#pragma once

#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include "platform/platform.h"

namespace tarmolin::win32 {

// The system's DPI, X and Y: the scale of the hidden main window and of
// the twips the program draws and samples in. Read once: a program that is
// not DPI-aware for it keeps seeing the same value until the user signs out.
struct Dpi {
  int x, y;
};
Dpi ScreenDpi();
// The DPI of the monitor the window is on, where the system can say; else
// the system's (ScreenDpi).
int WindowDpi(HWND hwnd);

// Files by their UTF-8 names, through the wide calls, so that any user
// name in the path works whatever the system's code page.
class Win32Files final : public FileSystem {
 public:
  bool Delete(const std::string& path) override;
  bool ReadAll(const std::string& path, std::vector<std::uint8_t>& out,
               std::string* error) override;
  bool WriteNew(const std::string& path, std::span<const std::uint8_t> bytes,
                std::string* error) override;
  FileFault ReadFault() const override { return readFault_; }

 private:
  FileFault readFault_ = FileFault::Missing;
};

// DLLs loaded from now on come from the system folder only, never from the
// program's folder or the current one, where a planted copy could wait.
// SetDefaultDllDirectories where the system has it (Windows 8, 7 with
// KB2533623); elsewhere the current folder at least leaves the search.
// Called first thing.
void LoadDllsFromSystemOnly();

class Win32Platform final : public Platform {
 public:
  double TwipsPerPixelX() const override;
  double TwipsPerPixelY() const override;
  std::string AppPath() const override;
  char PathSeparator() const override { return '\\'; }
  std::string TempDirectory() override;
  bool PrepareTempDirectory(const std::string& dir,
                            std::string* error) override;
  FileFault TempFolderFault() const override { return folderFault_; }
  unsigned long ProcessId() const override { return GetCurrentProcessId(); }
  std::string ToShellText(std::string_view utf8) const override;
  void DoEvents() override;
  [[noreturn]] void EndProcess() override;
  void Diagnostic(std::string_view line) override;
  void OpenUrl(Handle owner, const std::string& url) override;
  FileSystem& Files() override { return files_; }

 private:
  Win32Files files_;
  FileFault folderFault_ = FileFault::Missing;
};

// Shell_NotifyIconA with the program's record, which has the layout of the
// first NOTIFYICONDATAA.
class Win32NotifyArea final : public NotifyArea {
 public:
  bool Notify(std::uint32_t op, const TrayData& data) override;
};

}  // namespace tarmolin::win32
