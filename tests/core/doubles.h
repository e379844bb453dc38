// Test doubles for the platform: files in memory, a scripted window and a
// recording notification area.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarmolin::test {

// Files live in a map keyed by path, and each delete or write attempt is logged, optionally into a
// trace shared with the window and tray doubles, so one list shows tray calls, file operations and
// drawing in the order they happened. FakePlatform owns a MemFiles and hands it out through
// Files(). FakeWindow reads icon files from that same store, so a load sees what the code under
// test just wrote. DoEvents and PopupMenu each run a stored hook once, which lets a test nest a
// tick, a close or a menu choice inside another call, and EndProcess throws ProcessEnded so a test
// can catch where the process would end.
struct ProcessEnded : std::runtime_error {
  ProcessEnded() : std::runtime_error("process ended") {}
};

class MemFiles final : public FileSystem {
 public:
  std::map<std::string, std::vector<std::uint8_t>> files;
  // Reads of these names fail for this reason, whatever is stored.
  std::map<std::string, FileFault> failReads;
  // Set by each failing ReadAll and returned by ReadFault(), so it describes the latest failure
  // only; a successful read leaves it unchanged.
  FileFault readFault = FileFault::Missing;
  bool failWrites = false;
  std::vector<std::string> log;  // "del path", "write path"
  std::vector<std::string>* trace = nullptr;  // the same, into a shared trace

  // Logged even when nothing is stored under the path; the result says whether anything was
  // removed.
  bool Delete(const std::string& path) override {
    log.push_back("del " + path);
    if (trace) trace->push_back("del " + path);
    return files.erase(path) > 0;
  }
  bool ReadAll(const std::string& path, std::vector<std::uint8_t>& out,
               std::string* error) override {
    // Checked before the stored files, so a name listed here fails even when it exists.
    if (const auto f = failReads.find(path); f != failReads.end()) {
      readFault = f->second;
      if (error) *error = "cannot read";
      return false;
    }
    const auto it = files.find(path);
    if (it == files.end()) {
      readFault = FileFault::Missing;
      if (error) *error = "no such file";
      return false;
    }
    out = it->second;
    return true;
  }
  bool WriteNew(const std::string& path, std::span<const std::uint8_t> bytes,
                std::string* error) override {
    log.push_back("write " + path);
    if (trace) trace->push_back("write " + path);
    // Like a create-new write, an existing path is refused. The attempt is logged before this
    // check, so failed writes appear in log and trace too, and with both causes present the error
    // text names failWrites.
    if (failWrites || files.count(path)) {
      if (error) *error = failWrites ? "disk full" : "exists";
      return false;
    }
    files[path].assign(bytes.begin(), bytes.end());
    return true;
  }
  FileFault ReadFault() const override { return readFault; }
  // Not part of FileSystem: a helper for the tests' own checks.
  bool Exists(const std::string& path) const { return files.count(path) > 0; }
};

class FakePlatform final : public Platform {
 public:
  // Twips per pixel; 15 is 96 DPI. PichookPoint divides by these to find the pixel a sample falls
  // on.
  double tppX = 15, tppY = 15;
  std::string tempDir = "/tmp/";
  std::function<void()> onDoEvents;
  std::vector<std::string> diagnostics;
  std::vector<std::pair<Handle, std::string>> urls;
  int doEventsCalls = 0;
  std::vector<std::string>* trace = nullptr;
  MemFiles files;

  double TwipsPerPixelX() const override { return tppX; }
  double TwipsPerPixelY() const override { return tppY; }
  unsigned long pid = 4242;
  unsigned long ProcessId() const override { return pid; }
  std::string AppPath() const override { return "/app"; }
  char PathSeparator() const override { return '/'; }
  std::string TempDirectory() override { return tempDir; }
  bool prepareFails = false;
  FileFault folderFault = FileFault::Missing;
  // The path is ignored; the error text is written only on failure and only when a buffer was
  // given.
  bool PrepareTempDirectory(const std::string&, std::string* error) override {
    if (prepareFails && error) *error = "gone";
    return !prepareFails;
  }
  FileFault TempFolderFault() const override { return folderFault; }
  std::string ToShellText(std::string_view utf8) const override { return std::string(utf8); }
  void DoEvents() override {
    ++doEventsCalls;
    if (trace) trace->push_back("doevents");
    if (onDoEvents) {
      // One-shot unless the hook re-arms itself.
      auto hook = std::move(onDoEvents);
      onDoEvents = nullptr;
      hook();
    }
  }
  [[noreturn]] void EndProcess() override {
    if (trace) trace->push_back("end");
    // Throwing keeps the [[noreturn]] promise; tests catch this with EXPECT_THROW where the close
    // path ends.
    throw ProcessEnded();
  }
  void Diagnostic(std::string_view line) override { diagnostics.emplace_back(line); }
  void OpenUrl(Handle owner, const std::string& url) override { urls.emplace_back(owner, url); }
  FileSystem& Files() override { return files; }
};

// Draws nothing real: a printed text darkens the pixels listed in `ink`.
class FakeWindow final : public MainWindow {
 public:
  explicit FakeWindow(FakePlatform& p, std::vector<std::string>& trace)
      : platform_(p), trace_(trace) {}
  Handle designIcon = 100;
  Handle icon = 100;
  // Each successful load hands out the next handle (200, 201, ...) and releases the previous one
  // unless it is designIcon. After the load's tick and 1000 timer ticks, 1001 loads have released
  // 1000 handles.
  Handle nextIcon = 200;
  std::vector<Handle> released;
  std::string lastPrinted;
  double lastFontSize = 0;
  bool timerEnabled = true;
  int menuChoice = -1;
  std::function<void()> onMenu;
  int menusOpen = 0, maxMenusOpen = 0;
  std::vector<std::pair<double, double>> points;  // what was sampled
  // Indexed [y][x] in pixels; only the top-left 32 by 32 can read as dark.
  std::vector<std::vector<bool>> ink = std::vector<std::vector<bool>>(32, std::vector<bool>(32));
  // Print sets surfaceInked and Cls clears it; CopyImageToPichook copies it over, so pichook shows
  // ink only after a print followed by a copy.
  bool surfaceInked = false, pichookInked = false;

  Handle hWnd() const override { return 1; }
  Handle PichookHWnd() const override { return 2; }
  void SetBackColor(Colour c) override { trace_.push_back("back " + std::to_string(c)); }
  void Cls() override { surfaceInked = false; trace_.push_back("cls"); }
  void PSet(double x, double y, Colour c) override {
    trace_.push_back("pset " + std::to_string(int(x)) + "," + std::to_string(int(y)) + " " + std::to_string(c));
  }
  void SetFontSize(double pt) override { lastFontSize = pt; trace_.push_back("size " + std::to_string(int(pt))); }
  void SetFontBold(bool b) override { trace_.push_back(b ? "bold" : "normal"); }
  void Print(std::string_view t) override {
    lastPrinted = std::string(t);
    surfaceInked = true;
    trace_.push_back("print " + lastPrinted);
  }
  void CopyImageToPichook() override { pichookInked = surfaceInked; trace_.push_back("copy"); }
  Colour PichookPoint(double x, double y) const override {
    // The const_cast lets a const query record the points sampled.
    const_cast<FakeWindow*>(this)->points.emplace_back(x, y);
    // Twips become pixels by truncating division: at 15 twips per pixel, (30, 20) samples pixel
    // (2, 1).
    const int px = int(x / platform_.tppX), py = int(y / platform_.tppY);
    const bool dark = pichookInked && px < 32 && py < 32 && ink[py][px];
    return dark ? 0x000000 : kWhite;
  }
  bool failLoad = false;
  bool LoadIconFile(const std::string& path, std::string* error) override {
    trace_.push_back("load " + path);
    std::vector<std::uint8_t> bytes;
    // Only a 766-byte file loads. "bad icon" is written only where ReadAll left the error empty,
    // so a read failure keeps its own text.
    if (failLoad || !platform_.files.ReadAll(path, bytes, error) || bytes.size() != 766) {
      if (error && error->empty()) *error = "bad icon";
      return false;
    }
    if (icon != designIcon) released.push_back(icon);
    icon = nextIcon++;
    lastIconBytes = bytes;
    return true;
  }
  IconPainter painter;  // the one the next load takes
  void SetIconPainter(IconPainter p) override { painter = std::move(p); }
  Handle IconHandle() const override { return icon; }
  void SetTimerEnabled(bool e) override { timerEnabled = e; trace_.push_back(e ? "timer on" : "timer off"); }
  // menusOpen counts menus open at once; maxMenusOpen lets a test show that a hook run inside the
  // menu opened no second one.
  int PopupMenu(const std::vector<std::string>& items) override {
    menuItems = items;
    ++menusOpen;
    maxMenusOpen = std::max(maxMenusOpen, menusOpen);
    trace_.push_back("menu");
    if (onMenu) {
      auto hook = std::move(onMenu);
      onMenu = nullptr;
      hook();
    }
    --menusOpen;
    return menuChoice;
  }
  std::vector<std::string> menuItems;
  std::vector<std::uint8_t> lastIconBytes;

 private:
  FakePlatform& platform_;
  std::vector<std::string>& trace_;
};

class RecordingTray final : public NotifyArea {
 public:
  struct Call {
    std::uint32_t op;
    TrayData data;
  };
  std::vector<Call> calls;
  std::vector<std::string>* trace = nullptr;
  bool failModify = false;
  // Long runs keep only the latest call, so the double itself stays flat.
  bool keepOnlyLast = false;
  bool Notify(std::uint32_t op, const TrayData& data) override {
    if (keepOnlyLast) calls.clear();
    calls.push_back({op, data});
    if (trace) trace->push_back(op == kNimAdd ? "nim add" : op == kNimModify ? "nim modify" : "nim delete");
    // Only a modify can be made to fail; add and delete always report success.
    return !(op == kNimModify && failModify);
  }
  // The menu a tray host would draw, and what a choice there calls.
  std::vector<std::string> hostMenu;
  std::function<void(int)> hostChosen;
  void SetHostMenu(const std::vector<std::string>& items,
                   std::function<void(int)> chosen) override {
    hostMenu = items;
    // Kept so a test can call it as if the host's menu had been used.
    hostChosen = std::move(chosen);
  }
  std::vector<std::uint32_t> Ops() const {
    std::vector<std::uint32_t> ops;
    for (const Call& c : calls) ops.push_back(c.op);
    return ops;
  }
};

// A head of the right length whose bytes are easy to recognise; the icon
// builder copies it without reading it.
inline std::vector<std::uint8_t> PatternHead(std::size_t n = 126) {
  std::vector<std::uint8_t> head(n);
  // The cast keeps the low byte: byte 0 is 3, byte 1 is 10, byte 37 is 262 wrapped to 6.
  for (std::size_t i = 0; i < n; ++i) head[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return head;
}

}  // namespace tarmolin::test
