// platform/: the only code that knows the operating system. This header
// holds the interfaces, in the program's own terms; window_def.h the
// vocabulary windows are defined in; win32/ (Windows API), qt/ (Qt 6, Linux)
// and posix/ (files and the private folder) implement them.
//
// Which way the calls go: tray/ and about/ call down into these interfaces;
// a backend calls back up only through MainWindowEvents and FormEvents, and
// includes nothing from tray/ or about/. Only the entry points in app/ know
// both sides and wire the objects together.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarmolin {

// Window, picture and icon handles are pointer-sized, as the OS's are.
using Handle = std::uintptr_t;
// Colours are 0xBBGGRR numbers.
using Colour = std::uint32_t;
inline constexpr Colour kWhite = 0xFFFFFF;
// What a picture reads at a point outside it: no colour a pixel can have.
inline constexpr Colour kOutsidePicture = 0xFFFFFFFFu;

// The tray icon drawn for one size, as trays ask for several: size * size
// colours, row by row from the top. Each size is drawn for itself, never
// scaled from another.
using IconPainter = std::function<std::vector<Colour>(int size)>;

// The notification-area record. Field order and widths follow the shell's
// first NOTIFYICONDATA with 8-bit text, so on 32-bit Windows it is exactly
// the 88 bytes the shell expects and on 64-bit Windows the same seven fields
// with the platform's padding.
struct TrayData {
  std::uint32_t cbSize;
  Handle hWnd;
  std::uint32_t uID;
  std::uint32_t uFlags;
  std::uint32_t uCallbackMessage;
  Handle hIcon;
  char szTip[64];
};

inline constexpr std::uint32_t kNimAdd = 0;
inline constexpr std::uint32_t kNimModify = 1;
inline constexpr std::uint32_t kNimDelete = 2;
inline constexpr std::uint32_t kNifMessage = 1;
inline constexpr std::uint32_t kNifIcon = 2;
inline constexpr std::uint32_t kNifTip = 4;
// The window messages of the shell's tray callback: the callback message
// itself, and the mouse messages whose numbers it carries.
inline constexpr std::uint32_t kWmMouseMove = 0x200;
inline constexpr int kWmLButtonDown = 0x201, kWmLButtonUp = 0x202,
                     kWmLButtonDblClk = 0x203;
inline constexpr int kWmRButtonDown = 0x204, kWmRButtonUp = 0x205,
                     kWmRButtonDblClk = 0x206;
inline constexpr int kWmMButtonDown = 0x207, kWmMButtonUp = 0x208,
                     kWmMButtonDblClk = 0x209;

// The taskbar's notification area. Kept apart from the rest of the platform
// so tests can record what the program asks of the shell.
class NotifyArea {
 public:
  virtual ~NotifyArea() = default;
  // Adds, modifies or deletes the icon that data.hWnd and data.uID name.
  virtual bool Notify(std::uint32_t op, const TrayData& data) = 0;
  // The captions of the tray handler's menu, for trays that draw a menu
  // themselves (StatusNotifierItem hosts). Item i chosen there reaches
  // chosen(i) from the event loop. Trays that draw no menu ignore it.
  virtual void SetHostMenu(const std::vector<std::string>& /*items*/,
                           std::function<void(int)> /*chosen*/) {}
};

// Why a file or folder could not be used, as far as the user is told.
enum class FileFault {
  Missing,     // there is nothing under the name
  Bad,         // something is there, but not what it must be (a FIFO, the
               // wrong size, a folder others may enter)
  CannotOpen,  // the system would not open it now: no descriptors or memory
               // left, no access, an I/O error
};

// Plain file operations on the icon file and its template.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Deletes a file (a link itself, never its target). False on any failure.
  virtual bool Delete(const std::string& path) = 0;
  // Reads a whole file. False, with a reason in *error, on failure.
  virtual bool ReadAll(const std::string& path, std::vector<std::uint8_t>& out,
                       std::string* error) = 0;
  // Why the latest ReadAll that failed did so.
  virtual FileFault ReadFault() const { return FileFault::CannotOpen; }
  // Creates a file that must not exist yet (never following a link at the
  // name) and writes all bytes. On failure nothing is left under the name.
  virtual bool WriteNew(const std::string& path,
                        std::span<const std::uint8_t> bytes,
                        std::string* error) = 0;
};

// Application-wide services.
class Platform {
 public:
  virtual ~Platform() = default;

  // Screen factors: twips (1/1440 inch) per screen pixel.
  virtual double TwipsPerPixelX() const = 0;
  virtual double TwipsPerPixelY() const = 0;

  // The directory of the executable, without a trailing separator.
  virtual std::string AppPath() const = 0;
  // The separator that ends directory names ('\\' on Windows, '/' elsewhere).
  virtual char PathSeparator() const = 0;
  // The per-user folder for the short-lived icon file, or "" when none can
  // be had. May or may not end in the separator.
  virtual std::string TempDirectory() = 0;
  // Called before each use of the folder: recreates a private folder that
  // has vanished and refuses one that is no longer private.
  virtual bool PrepareTempDirectory(const std::string& dir,
                                    std::string* error) = 0;
  // Why the latest TempDirectory that gave "", or PrepareTempDirectory that
  // failed, did so.
  virtual FileFault TempFolderFault() const { return FileFault::Missing; }
  // This process's id, which names its own icon file: two copies running in
  // one session must never touch each other's file.
  virtual unsigned long ProcessId() const = 0;
  // Text in the 8-bit encoding the shell reads from the tray record.
  virtual std::string ToShellText(std::string_view utf8) const = 0;

  // Runs the events that are waiting (timer, tray, menu), then returns.
  virtual void DoEvents() = 0;
  // Ends the process at once; no further events run.
  [[noreturn]] virtual void EndProcess() = 0;
  // One line of diagnostics where an admin can see it.
  virtual void Diagnostic(std::string_view line) = 0;
  // Asks the desktop to open a web address; the result is not reported.
  virtual void OpenUrl(Handle owner, const std::string& url) = 0;

  virtual FileSystem& Files() = 0;
};

// What the hidden main window reports to the program. The backend calls
// these from its event loop.
class MainWindowEvents {
 public:
  virtual ~MainWindowEvents() = default;
  // The timer's period has passed.
  virtual void Timer1_Timer() = 0;
  // A tray callback reached pichook: a mouse move whose X, in twips, is
  // the number of the mouse message (kWmRButtonUp...) in pixels.
  virtual void pichook_MouseMove(double x) = 0;
  // The window is closing: from its close command, the session ending or
  // the process being asked to end. Closing is never refused, whatever the
  // reason, so the reason is not passed.
  virtual void Unload() = 0;
  // The shell's notification area was (re)created: the icon must be
  // registered again.
  virtual void TaskbarCreated() = 0;
  // The window's icon was drawn again for a new tray size (the screen's
  // DPI changed): the tray must be given the new handle.
  virtual void IconRemade() = 0;
};

// The runtime side of the hidden main window: its persistent drawing surface
// (scale twips, origin top-left), the picture surface pichook, its icon, its
// timer and its popup menu.
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual Handle hWnd() const = 0;
  virtual Handle PichookHWnd() const = 0;

  virtual void SetBackColor(Colour c) = 0;
  // Fills the surface with the background colour; position to (0, 0).
  virtual void Cls() = 0;
  // Sets one point; the current position moves there.
  virtual void PSet(double x, double y, Colour c) = 0;
  // Size in points; drawn at the pixel size it has at 96 DPI, since the
  // icon is always 32 x 32 pixels.
  virtual void SetFontSize(double points) = 0;
  virtual void SetFontBold(bool bold) = 0;
  // Prints at the current position in the fore colour, transparent behind.
  virtual void Print(std::string_view utf8) = 0;

  // pichook.Picture = the image of the drawing surface, at its top-left.
  virtual void CopyImageToPichook() = 0;
  // Colour of a point of pichook, in twips; kOutsidePicture beyond it.
  virtual Colour PichookPoint(double x, double y) const = 0;

  // Loads an icon file as the window's icon, releasing the previous one.
  // On failure the previous icon stays and *error says why. The icon takes
  // the picture at the file's size from the file, and at any other size the
  // tray shows it at from the painter last set.
  virtual bool LoadIconFile(const std::string& path, std::string* error) = 0;
  virtual void SetIconPainter(IconPainter painter) = 0;
  virtual Handle IconHandle() const = 0;

  virtual void SetTimerEnabled(bool enabled) = 0;

  // Shows a popup menu at the mouse position and waits until it closes.
  // Returns the index of the chosen item, or -1.
  virtual int PopupMenu(const std::vector<std::string>& items) = 0;
};

}  // namespace tarmolin

namespace tarmolin {

// A fixed dialog-like window built from a definition (window_def.h).
struct FormDef;

class FormEvents {
 public:
  virtual ~FormEvents() = default;
  // A command button was clicked (also through Enter or Esc when it is the
  // default or the cancel button). `name` is the control's name.
  virtual void Click(std::string_view name) = 0;
};

class Form {
 public:
  virtual ~Form() = default;
  virtual Handle hWnd() const = 0;
  // Shows the loaded window modeless, without an owner; returns at once.
  virtual void Show() = 0;
  virtual bool IsOpen() const = 0;
  // Destroys the window and its controls.
  virtual void Unload() = 0;
};

// Builds real windows from definitions; each backend has one.
class FormFactory {
 public:
  virtual ~FormFactory() = default;
  // Loads (creates, hidden, centred on the screen) a window from `def`.
  // `events` outlives the window. A window closed through its frame
  // reports IsOpen() false afterwards, exactly as after Unload().
  virtual std::unique_ptr<Form> Load(const FormDef& def, FormEvents& events) = 0;
};

}  // namespace tarmolin
