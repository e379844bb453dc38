// The Win32 backend in-process: the tray record, the drawing surface, icon
// loading, files, text and the main window's messages.
#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "data/embedded.h"
#include "icon/count_art.h"
#include "platform/twips.h"
#include "platform/win32/win32_icon.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "tests/core/doubles.h"
#include "tests/counter/counter_reader.h"
#include "tests/support/show_count.h"
#include "tests/win32/gui_counts.h"
#include "tests/win32/live_backend.h"
#include "tray/frm_main.h"
#include "tests/core/frm_main_probe.h"

namespace tarmolin::win32 {
namespace {

using test::CountGuiObjects;
using test::GuiCounts;

// The shell reads the record by these offsets; a field out of place gives
// it a wrong window or icon.
#if defined(_WIN64)
static_assert(sizeof(TrayData) == 104 && NOTIFYICONDATAA_V1_SIZE == 104);
static_assert(offsetof(TrayData, hWnd) == 8 && offsetof(TrayData, hIcon) == 32 &&
              offsetof(TrayData, szTip) == 40);
#else
static_assert(sizeof(TrayData) == 88 && NOTIFYICONDATAA_V1_SIZE == 88);
static_assert(offsetof(TrayData, cbSize) == 0 && offsetof(TrayData, hWnd) == 4 &&
              offsetof(TrayData, uID) == 8 && offsetof(TrayData, uFlags) == 12 &&
              offsetof(TrayData, uCallbackMessage) == 16 &&
              offsetof(TrayData, hIcon) == 20 && offsetof(TrayData, szTip) == 24);
#endif
static_assert(offsetof(TrayData, uCallbackMessage) ==
                  offsetof(NOTIFYICONDATAA, uCallbackMessage) &&
              offsetof(TrayData, hIcon) == offsetof(NOTIFYICONDATAA, hIcon) &&
              offsetof(TrayData, szTip) == offsetof(NOTIFYICONDATAA, szTip));

using tarmolin::test::RecordingTray;

std::string TempDir() {
  Win32Platform p;
  return p.TempDirectory();
}

bool WriteBytes(const std::string& path, const unsigned char* bytes,
                std::size_t n) {
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD wrote = 0;
  const bool ok = WriteFile(h, bytes, static_cast<DWORD>(n), &wrote, nullptr) &&
                  wrote == n;
  CloseHandle(h);
  return ok;
}

bool Exists(const std::string& path) {
  return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsIcon(HICON icon) {
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return false;
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return true;
}

// An icon file as the program writes it: the shipped head, then the 32 x 32
// 4-bit picture (a diagonal band of index 2 on index 15) and the mask.
std::vector<unsigned char> CounterIcoFile() {
  Win32Platform p;
  std::vector<std::uint8_t> file;
  std::string error;
  if (!p.Files().ReadAll(p.AppPath() + "\\h.dat", file, &error)) return {};
  for (int row = 0; row < 32; ++row)
    for (int col = 0; col < 32; col += 2) {
      const int a = (row == col || row == col + 1) ? 2 : 15;
      const int b = (row == col + 1 || row == col + 2) ? 2 : 15;
      file.push_back(static_cast<unsigned char>((a << 4) | b));
    }
  file.resize(kIconFileSize, 0);
  return file;
}

struct Window {
  Win32Platform platform;
  Win32MainWindow window{platform, kFrmMain,
                         IconFromIcoBytes(kWaitIco, kWaitIco_size, 32)};
};

bool Dark(Colour c) {
  const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return r * 3 + g * 6 + b < 128 * 10;
}

// --- The tray record --------------------------------------------------------

TEST(TrayRecord, ShellKnowsTheIconByTheRecordsWindowAndId) {
  Window w;
  Win32NotifyArea tray;
  TrayData d{};
  d.cbSize = sizeof d;
  d.hWnd = w.window.PichookHWnd();
  d.uID = kTrayId;
  d.uFlags = kNifMessage | kNifIcon | kNifTip;
  d.uCallbackMessage = kWmMouseMove;
  d.hIcon = w.window.IconHandle();
  std::strcpy(d.szTip, "Tarmolin test");
  ASSERT_TRUE(tray.Notify(kNimAdd, d));
  EXPECT_TRUE(tray.Notify(kNimModify, d));
  TrayData other = d;
  other.uID = kTrayId + 1;
  EXPECT_FALSE(tray.Notify(kNimModify, other)) << "unknown id accepted";
  EXPECT_TRUE(tray.Notify(kNimDelete, d));
  // Gone: the core's fallback (modify fails -> add again) depends on this.
  EXPECT_FALSE(tray.Notify(kNimModify, d));
  EXPECT_FALSE(tray.Notify(kNimDelete, d));
}

// --- Drawing ----------------------------------------------------------------

struct DrawCase {
  const char* text;
  double points;
  // Every count up to six digits leaves the last column free.
  bool fitsWidth;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" at " << c.points << " pt";
}

class CountDrawing : public ::testing::TestWithParam<DrawCase> {};

TEST_P(CountDrawing, FitsTheTopLeft32Pixels) {
  Window w;
  const DrawCase c = GetParam();
  w.window.SetBackColor(kWhite);
  w.window.Cls();
  w.window.PSet(0, 0, kWhite);
  w.window.SetFontSize(c.points);
  w.window.SetFontBold(true);
  w.window.Print(c.text);
  w.window.CopyImageToPichook();

  const double tx = w.platform.TwipsPerPixelX(), ty = w.platform.TwipsPerPixelY();
  int inside = 0, leftmost = 99, top = 99, rightmost = -1, bottom = -1;
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 41; ++x) {
      const Colour px = w.window.PichookPoint(x * tx, y * ty);
      ASSERT_NE(px, kOutsidePicture) << x << "," << y;
      if (!Dark(px)) continue;
      if (x < 32 && y < 32) ++inside;
      leftmost = std::min(leftmost, x);
      top = std::min(top, y);
      rightmost = std::max(rightmost, x);
      bottom = std::max(bottom, y);
    }
  // Enough ink to read, starting at the top-left corner (the text's top,
  // not its baseline, sits at the current position; a leading "1" of four
  // digits is one stroke at its glyph's right; six digits, a third as tall,
  // stand in the middle rows), inside the icon's 32 rows.
  EXPECT_GT(inside, 40) << c.text;
  EXPECT_LE(leftmost, 4) << c.text;
  EXPECT_LE(top, 9) << c.text;
  EXPECT_LT(bottom, 32) << c.text;
  if (c.fitsWidth) {
    EXPECT_LT(rightmost, 31) << c.text;
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, CountDrawing,
                         ::testing::Values(DrawCase{"<1", 20, true}, DrawCase{"7", 20, true},
                                           DrawCase{"75", 20, true}, DrawCase{"99", 20, true},
                                           DrawCase{"123", 16, true},
                                           DrawCase{"888", 16, true},
                                           DrawCase{"1000", 16, true},
                                           DrawCase{"525600", 16, true}));

TEST(Drawing, PichookKeepsItsPictureUntilTheNextCopy) {
  Window w;
  w.window.SetBackColor(kWhite);
  w.window.Cls();
  w.window.SetFontSize(20);
  w.window.SetFontBold(true);
  w.window.Print("8");
  w.window.CopyImageToPichook();
  auto ink = [&] {
    int n = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) n += Dark(w.window.PichookPoint(x * 15.0, y * 15.0));
    return n;
  };
  const int before = ink();
  ASSERT_GT(before, 0);
  w.window.Cls();  // the surface only
  EXPECT_EQ(ink(), before);
  w.window.CopyImageToPichook();
  EXPECT_EQ(ink(), 0);
}

TEST(Drawing, PSetAndOutsidePoints) {
  Window w;
  const double tx = w.platform.TwipsPerPixelX(), ty = w.platform.TwipsPerPixelY();
  w.window.SetBackColor(kWhite);
  w.window.Cls();
  w.window.PSet(3 * tx, 2 * ty, 0x0000FF);
  w.window.CopyImageToPichook();
  EXPECT_EQ(w.window.PichookPoint(3 * tx, 2 * ty), 0x0000FFu);
  EXPECT_EQ(w.window.PichookPoint(2 * tx, 2 * ty), kWhite);
  // Outside pichook's 615 x 555 twips there is no picture.
  for (const auto& [x, y] : std::vector<std::pair<double, double>>{
           {-tx, 0}, {0, -ty}, {41 * tx, 0}, {0, 37 * ty}, {1e6, 1e6}})
    EXPECT_EQ(w.window.PichookPoint(x, y), kOutsidePicture) << x << "," << y;
  EXPECT_NE(w.window.PichookPoint(40 * tx, 36 * ty), kOutsidePicture);
}

// --- Icons and handles --------------------------------------------------------

TEST(GuiCounter, SeesObjectsComeAndGo) {
  // The leak tests below are only as good as this counter.
  const GuiCounts before = CountGuiObjects();
  std::vector<HBRUSH> brushes;
  std::vector<HICON> icons;
  for (int i = 0; i < 25; ++i) {
    brushes.push_back(CreateSolidBrush(RGB(i, 0, 0)));
    icons.push_back(IconFromIcoBytes(kWaitIco, kWaitIco_size, 32).release());
  }
  const GuiCounts during = CountGuiObjects();
  EXPECT_GE(during.gdi - before.gdi, 25);
  EXPECT_GE(during.user - before.user, 25);
  for (HBRUSH b : brushes) DeleteObject(b);
  for (HICON i : icons) DestroyIcon(i);
  const GuiCounts after = CountGuiObjects();
  EXPECT_EQ(after.gdi, before.gdi);
  EXPECT_EQ(after.user, before.user);
}

class IconFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<unsigned char> counter = CounterIcoFile();
    ASSERT_EQ(counter.size(), kIconFileSize) << "h.dat beside the test?";
    dir_ = TempDir();
    a_ = dir_ + "tarmolin-test-a.ico";
    b_ = dir_ + "tarmolin-test-b.ico";
    ASSERT_TRUE(WriteBytes(a_, kWaitIco, kWaitIco_size));
    ASSERT_TRUE(WriteBytes(b_, counter.data(), counter.size()));
  }
  void TearDown() override {
    DeleteFileW(Widen(a_).c_str());
    DeleteFileW(Widen(b_).c_str());
  }
  std::string dir_, a_, b_;
};

TEST_F(IconFiles, LoadReplacesAndDestroysThePreviousIcon) {
  Window w;
  std::string error;
  const auto design = reinterpret_cast<HICON>(w.window.IconHandle());
  ASSERT_TRUE(w.window.LoadIconFile(a_, &error)) << error;
  const auto first = reinterpret_cast<HICON>(w.window.IconHandle());
  EXPECT_NE(first, design);
  EXPECT_FALSE(IsIcon(design)) << "design-time icon not released";
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageW(
                reinterpret_cast<HWND>(w.window.hWnd()), WM_GETICON, ICON_BIG, 0)),
            first);
  ASSERT_TRUE(w.window.LoadIconFile(b_, &error)) << error;
  EXPECT_FALSE(IsIcon(first));
  EXPECT_TRUE(IsIcon(reinterpret_cast<HICON>(w.window.IconHandle())));
}

TEST_F(IconFiles, FailedLoadKeepsTheCurrentIcon) {
  Window w;
  std::string error;
  ASSERT_TRUE(w.window.LoadIconFile(b_, &error)) << error;
  const Handle kept = w.window.IconHandle();
  const std::string junk = dir_ + "tarmolin-test-junk.ico";
  const unsigned char bytes[] = "not an icon at all";
  ASSERT_TRUE(WriteBytes(junk, bytes, sizeof bytes));
  for (const std::string& bad : {dir_ + "tarmolin-test-missing.ico", junk}) {
    error.clear();
    EXPECT_FALSE(w.window.LoadIconFile(bad, &error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
    EXPECT_EQ(w.window.IconHandle(), kept);
    EXPECT_TRUE(IsIcon(reinterpret_cast<HICON>(kept)));
  }
  DeleteFileW(Widen(junk).c_str());
}

TEST_F(IconFiles, TwoThousandLoadsLeakNoHandles) {
  Window w;
  std::string error;
  // Warm up: the first calls may create lasting caches (fonts, classes).
  ASSERT_TRUE(w.window.LoadIconFile(a_, &error)) << error;
  ASSERT_TRUE(w.window.LoadIconFile(b_, &error)) << error;
  const GuiCounts before = CountGuiObjects();
  for (int i = 0; i < 2000; ++i)
    ASSERT_TRUE(w.window.LoadIconFile(i % 2 ? a_ : b_, &error)) << i << ": " << error;
  (void)w.window.LoadIconFile(dir_ + "tarmolin-test-missing.ico", &error);
  const GuiCounts after = CountGuiObjects();
  EXPECT_LE(after.gdi - before.gdi, 2);
  EXPECT_LE(after.user - before.user, 2);
}

TEST(Drawing, TwoThousandTicksOfDrawingLeakNoHandles) {
  Window w;
  auto tick = [&](int i) {
    w.window.SetBackColor(kWhite);
    w.window.Cls();
    w.window.PSet(0, 0, kWhite);
    w.window.SetFontSize(i % 2 ? 16 : 20);  // a new font every time
    w.window.SetFontBold(true);
    w.window.Print(std::to_string(i));
    w.window.CopyImageToPichook();
  };
  tick(0);
  tick(1);
  const GuiCounts before = CountGuiObjects();
  for (int i = 0; i < 2000; ++i) tick(i);
  const GuiCounts after = CountGuiObjects();
  EXPECT_LE(after.gdi - before.gdi, 2);
  EXPECT_LE(after.user - before.user, 2);
}

// --- Text -------------------------------------------------------------------

TEST(ShellText, PolishLettersInTheCentralEuropeanCodePage) {
  const struct {
    const char* utf8;
    UINT codePage;
    const char* expected;
  } cases[] = {
      {"tw\xC3\xB3j", 1250, "tw\xF3j"},  // ó
      {"tw\xC3\xB3j", 1252, "tw\xF3j"},
      {"\xC5\x82\xC4\x85\xC5\x9B\xC5\xBC\xC5\xBA", 1250, "\xB3\xB9\x9C\xBF\x9F"},  // łąśżź
      {"\xC5\x81\xC3\x93\xC5\x9A", 1250, "\xA3\xD3\x8C"},                  // ŁÓŚ
      // No ł in Western: the system's best fit, one byte, not the 1250 byte
      // (which 1252 would show as "³").
      {"\xC5\x82", 1252, "l"},
      {"", 1250, ""},
      {"\"chodzi\"", 1252, "\"chodzi\""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ToAnsi(c.utf8, c.codePage), std::string(c.expected))
        << c.utf8 << " in " << c.codePage;
}

TEST(ShellText, TooltipFitsTheRecordWithOneByteForO) {
  // Where the manifest's UTF-8 is not honoured (before Windows 10 1903) the
  // record is in the system's code page: the longest two lines fit in 1250.
  for (const char* words : {"mniej ni\xC5\xBC minuta", "9999999994 minuty"})
    EXPECT_LT(ToAnsi(std::string(kTooltip) + "\n" + words, 1250).size(), sizeof(TrayData{}.szTip))
        << words;
  const UINT acp = GetACP();
  Win32Platform p;
  const std::string tip = p.ToShellText(kTooltip);
  if (acp == CP_UTF8) {
    // The manifest's UTF-8 code page: the text as it is, still within the
    // record.
    EXPECT_EQ(tip, kTooltip);
    EXPECT_LT(tip.size(), sizeof(TrayData{}.szTip));
    return;
  }
  if (acp != 1250 && acp != 1252) GTEST_SKIP() << "code page " << acp;
  const std::size_t at = tip.find("tw");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(tip.substr(at, 4), "tw\xF3j");
  EXPECT_EQ(tip.size(), std::strlen(kTooltip) - 1);
  EXPECT_LT(tip.size(), sizeof(TrayData{}.szTip));
}

// What the shell reads from the record: the 8-bit tooltip decoded in the
// process's ANSI code page, as Shell_NotifyIconA does; every fault's text,
// and the usual line with the longest words a count of up to ten digits
// takes. With the manifest's UTF-8 code page (Windows 10 1903 and later)
// the Polish letters arrive whatever the system's code page; tests/win32/codepages.sh runs
// this under 1250, 1252 and 932.
TEST(ShellText, FaultTipsAndTheLongestCountsReachTheShellWhole) {
  // The system's own code page, which the manifest overrides for the
  // program: the one the script asked for, when it asked.
  wchar_t cp[8] = {};
  GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, cp, 8);
  if (const char* want = std::getenv("TARMOLIN_SYSTEM_CODE_PAGE")) {
    ASSERT_EQ(Narrow(cp), want) << "the locale did not set the system's code page";
  }
  std::printf("system code page %s, the program's %u\n", Narrow(cp).c_str(), GetACP());
  Win32Platform p;
  std::vector<std::string> tips;
  for (const char* fault : {kFaultTempFolder, kFaultTempFolderBad, kFaultTempFolderOpen,
                            kFaultHeadMissing, kFaultHeadBad, kFaultHeadOpen,
                            kFaultWrite, kFaultLoad})
    tips.push_back(std::string(kFaultTipPrefix) + fault);
  for (const char* words : {"mniej ni\xC5\xBC minuta", "9999999994 minuty"})
    tips.push_back(std::string(kTooltip) + "\n" + words);
  for (const std::string& utf8 : tips) {
    const char* fault = utf8.c_str();
    const std::string tip = p.ToShellText(utf8);
    EXPECT_LT(tip.size(), sizeof(TrayData{}.szTip)) << fault;
    wchar_t wide[64];
    const int n = MultiByteToWideChar(CP_ACP, 0, tip.data(), static_cast<int>(tip.size()), wide, 64);
    EXPECT_EQ(Narrow(std::wstring_view(wide, static_cast<std::size_t>(n))), utf8)
        << "code page " << GetACP();
  }
}

TEST(ShellText, WideRoundTrip) {
  const std::string polish = "Zaż\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84";
  EXPECT_EQ(Narrow(Widen(polish)), polish);
  EXPECT_EQ(Widen("\xC5\x82"), std::wstring(L"\u0142"));
  EXPECT_EQ(Widen(""), std::wstring());
}

// --- Files and places ---------------------------------------------------------

// A temporary folder path (TMP) of 250, 258 and 300 characters: one
// separator added, the whole path kept, or no folder at all, said once.
TEST(Places, LongTemporaryFolderPaths) {
  const struct {
    std::size_t length;
    bool usable;
  } cases[] = {{250, true}, {258, true}, {300, false}};
  for (const auto& c : cases) {
    std::string dir = "C:\\tarmolin";
    while (dir.size() < c.length) dir += dir.size() % 50 == 0 ? '\\' : 'x';
    ASSERT_EQ(dir.size(), c.length);
    test::PrivateTemp keep("long");  // restores TMP and TEMP afterwards
    SetEnvironmentVariableW(L"TMP", Widen(dir).c_str());
    SetEnvironmentVariableW(L"TEMP", Widen(dir).c_str());
    test::WatchedPlatform platform;
    Win32MainWindow window(platform, kFrmMain, nullptr);
    RecordingTray tray;
    FrmMain frm(platform, tray, window, [] {});
    window.SetEvents(&frm);
    window.SetTimerEnabled(false);
    frm.GetTmp();
    if (c.usable) {
      EXPECT_EQ(FrmMainProbe::TmpPath(frm), dir + "\\") << c.length;
      continue;
    }
    EXPECT_EQ(FrmMainProbe::TmpPath(frm), "") << c.length;
    frm.Form_Load();
    frm.Timer1_Timer();
    frm.Timer1_Timer();
    ASSERT_EQ(platform.diagnostics.size(), 1u) << c.length;
    EXPECT_NE(platform.diagnostics[0].find("no usable temporary folder"), std::string::npos)
        << platform.diagnostics[0];
    EXPECT_EQ(platform.writes, 0);
    EXPECT_EQ(FrmMainProbe::Tag(frm), "3");
  }
}

TEST(Places, AppPathTempAndScreen) {
  Win32Platform p;
  const std::string app = p.AppPath();
  ASSERT_FALSE(app.empty());
  EXPECT_NE(app.back(), '\\');
  std::vector<std::uint8_t> head;
  std::string error;
  EXPECT_TRUE(p.Files().ReadAll(app + p.PathSeparator() + kHeadFileName, head, &error))
      << error;
  EXPECT_EQ(head.size(), kHeadSize);

  const std::string tmp = p.TempDirectory();
  ASSERT_FALSE(tmp.empty());
  EXPECT_EQ(tmp.back(), '\\');
  EXPECT_TRUE(p.PrepareTempDirectory(tmp, &error)) << error;
  EXPECT_FALSE(p.PrepareTempDirectory(tmp + "tarmolin-no-such-folder", &error));
  EXPECT_FALSE(error.empty());

  HDC dc = GetDC(nullptr);
  EXPECT_DOUBLE_EQ(p.TwipsPerPixelX(), 1440.0 / GetDeviceCaps(dc, LOGPIXELSX));
  EXPECT_DOUBLE_EQ(p.TwipsPerPixelY(), 1440.0 / GetDeviceCaps(dc, LOGPIXELSY));
  ReleaseDC(nullptr, dc);
}

// Why a read or the folder failed, as the tooltip names it: nothing there,
// something that is no file on a disk (a pipe reads as 0 bytes and must not
// pass for a short h.dat), or a folder that is a file.
TEST(Places, FailuresSayWhetherMissingOrBad) {
  Win32Platform p;
  std::vector<std::uint8_t> out;
  std::string error;
  const std::string pipeName = "\\\\.\\pipe\\tarmolin-test-" + std::to_string(GetCurrentProcessId());
  HANDLE pipe = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1,
                                 4096, 4096, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(p.Files().ReadAll(pipeName, out, &error));
  EXPECT_EQ(error, "not a regular file");
  EXPECT_EQ(p.Files().ReadFault(), FileFault::Bad);
  CloseHandle(pipe);

  const std::string tmp = p.TempDirectory();
  EXPECT_FALSE(p.Files().ReadAll(tmp + "tarmolin-no-such-file", out, &error));
  EXPECT_EQ(p.Files().ReadFault(), FileFault::Missing) << error;
  EXPECT_FALSE(p.PrepareTempDirectory(tmp + "tarmolin-no-such-folder", &error));
  EXPECT_EQ(p.TempFolderFault(), FileFault::Missing) << error;
  const std::string file = tmp + "tarmolin-a-file";
  const std::uint8_t byte[] = {1};
  ASSERT_TRUE(p.Files().WriteNew(file, byte, &error)) << error;
  EXPECT_FALSE(p.PrepareTempDirectory(file, &error));
  EXPECT_EQ(p.TempFolderFault(), FileFault::Bad) << error;
  EXPECT_TRUE(p.Files().Delete(file));
  // A failure that left no error code never reads as a success.
  EXPECT_EQ(ErrorText(0).find("uccess"), std::string::npos) << ErrorText(0);
}

class FilesInAPolishFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A user name like this one is where 8-bit file calls go wrong.
    dir_ = TempDir() + "tarmolin-Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87-\xE6\x97\xA5";
    CreateDirectoryW(Widen(dir_).c_str(), nullptr);
    file_ = dir_ + "\\trm.ico";
    DeleteFileW(Widen(file_).c_str());
  }
  void TearDown() override {
    DeleteFileW(Widen(file_).c_str());
    RemoveDirectoryW(Widen(dir_).c_str());
  }
  Win32Files files_;
  std::string dir_, file_;
};

TEST_F(FilesInAPolishFolder, WriteReadDelete) {
  Win32Platform p;
  std::string error;
  EXPECT_TRUE(p.PrepareTempDirectory(dir_, &error)) << error;
  const std::vector<std::uint8_t> bytes = {0, 1, 2, 0xFF, 0x1A, '\r', '\n', 0};
  ASSERT_TRUE(files_.WriteNew(file_, bytes, &error)) << error;
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(files_.ReadAll(file_, back, &error)) << error;
  EXPECT_EQ(back, bytes);
  EXPECT_TRUE(files_.Delete(file_));
  EXPECT_FALSE(files_.Delete(file_));
  EXPECT_FALSE(files_.ReadAll(file_, back, &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(FilesInAPolishFolder, WriteNewNeverTouchesWhatIsAlreadyThere) {
  const unsigned char theirs[] = {'k', 'e', 'e', 'p'};
  ASSERT_TRUE(WriteBytes(file_, theirs, sizeof theirs));
  std::string error;
  const std::vector<std::uint8_t> mine(kIconFileSize, 0xAA);
  EXPECT_FALSE(files_.WriteNew(file_, mine, &error));
  EXPECT_FALSE(error.empty());
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(files_.ReadAll(file_, back, &error));
  EXPECT_EQ(back, std::vector<std::uint8_t>(theirs, theirs + sizeof theirs));
}

TEST_F(FilesInAPolishFolder, WriteNewRefusesAPlantedLink) {
  const std::string target = dir_ + "\\target.txt";
  const unsigned char theirs[] = {'t'};
  ASSERT_TRUE(WriteBytes(target, theirs, sizeof theirs));
  const BOOL linked = CreateSymbolicLinkW(Widen(file_).c_str(),
                                          Widen(target).c_str(), 0);
  // (Wine accepts the call without making a link.)
  const DWORD attrs = GetFileAttributesW(Widen(file_).c_str());
  if (!linked || attrs == INVALID_FILE_ATTRIBUTES ||
      !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    DeleteFileW(Widen(target).c_str());
    GTEST_SKIP() << "no symbolic links here: " << ErrorText(GetLastError());
  }
  std::string error;
  const std::vector<std::uint8_t> mine(16, 0xAA);
  EXPECT_FALSE(files_.WriteNew(file_, mine, &error));
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(files_.ReadAll(target, back, &error));
  EXPECT_EQ(back.size(), 1u) << "the link was followed";
  // Deleting the name removes the link, not the file it points to.
  EXPECT_TRUE(files_.Delete(file_));
  EXPECT_TRUE(Exists(target));
  DeleteFileW(Widen(target).c_str());
}

// --- The main window ----------------------------------------------------------

TEST(MainWindowShape, HiddenTopLevelToolWindowWithPichook) {
  Window w;
  const auto hwnd = reinterpret_cast<HWND>(w.window.hWnd());
  const auto pic = reinterpret_cast<HWND>(w.window.PichookHWnd());
  ASSERT_TRUE(IsWindow(hwnd));
  ASSERT_TRUE(IsWindow(pic));
  // Top-level (broadcasts reach it), not message-only, never shown.
  EXPECT_EQ(GetAncestor(hwnd, GA_PARENT), GetDesktopWindow());
  EXPECT_FALSE(IsWindowVisible(hwnd));
  // Kept out of the task list by how it is made: a tool window that never
  // asks for a taskbar button.
  const LONG_PTR exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  EXPECT_TRUE(exStyle & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(exStyle & WS_EX_APPWINDOW);
  // A fixed single border, with neither a minimise nor a maximise box.
  const LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_EQ(GetParent(pic), hwnd);
  wchar_t cls[64];
  GetClassNameW(pic, cls, 64);
  EXPECT_STREQ(cls, kPichookClass);
  GetClassNameW(hwnd, cls, 64);
  EXPECT_STREQ(cls, kMainClass);

  const double tx = w.platform.TwipsPerPixelX(), ty = w.platform.TwipsPerPixelY();
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, TwipsToPixels(kFrmMain.width, 1440.0 / tx));
  EXPECT_EQ(client.bottom, TwipsToPixels(kFrmMain.height, 1440.0 / ty));
  RECT r{};
  GetWindowRect(pic, &r);
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, TwipsToPixels(kFrmMain.pichookLeft, 1440.0 / tx));
  EXPECT_EQ(r.top, TwipsToPixels(kFrmMain.pichookTop, 1440.0 / ty));
  EXPECT_EQ(r.right - r.left, TwipsToPixels(kFrmMain.pichookWidth, 1440.0 / tx));
  EXPECT_EQ(r.bottom - r.top, TwipsToPixels(kFrmMain.pichookHeight, 1440.0 / ty));
}

// The real window and platform under the shared core, with the shell
// replaced by a recorder.
struct Rig {
  Window w;
  RecordingTray tray;
  int aboutShown = 0;
  FrmMain frm{w.platform, tray, w.window, [this] { ++aboutShown; }};
  Rig() { w.window.SetEvents(&frm); }
  HWND Pichook() const { return reinterpret_cast<HWND>(w.window.PichookHWnd()); }
};

TEST(TrayMessages, OnlyTheDoubleClickOpensAbout) {
  // The shell's callback: WM_MOUSEMOVE whose X is the mouse message.
  const struct {
    LPARAM lParam;
    int shown;
  } cases[] = {{512, 0}, {513, 0}, {514, 0}, {515, 1}, {516, 0},
               {518, 0}, {515 | (7 << 16), 1}};
  for (const auto& c : cases) {
    Rig rig;
    SendMessageW(rig.Pichook(), WM_MOUSEMOVE, 1, c.lParam);
    EXPECT_EQ(rig.aboutShown, c.shown) << c.lParam;
    EXPECT_EQ(FrmMainProbe::LastTrayMsg(rig.frm), c.lParam & 0xFFFF);
  }
  Rig rig;
  PostMessageW(rig.Pichook(), WM_MOUSEMOVE, 1, 515);
  rig.w.platform.DoEvents();  // posted, as the shell does, and pumped
  EXPECT_EQ(rig.aboutShown, 1);
}

// Runs inside TrackPopupMenu's own loop: reads the menu, then picks.
struct MenuScript {
  static inline std::vector<std::wstring> seen;
  static inline int downs = 0;
  static void CALLBACK OnTimer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
    HWND menuWnd = FindWindowW(L"#32768", nullptr);
    if (!menuWnd) return;  // not open yet
    KillTimer(hwnd, id);
    auto menu = reinterpret_cast<HMENU>(SendMessageW(menuWnd, MN_GETHMENU, 0, 0));
    seen.clear();
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
      wchar_t buf[64] = {};
      GetMenuStringW(menu, static_cast<UINT>(i), buf, 64, MF_BYPOSITION);
      seen.push_back(buf);
    }
    if (downs == 0) {
      EndMenu();
      return;
    }
    for (int i = 0; i < downs; ++i) PostMessageW(menuWnd, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(menuWnd, WM_KEYDOWN, VK_RETURN, 0);
  }
};

TEST(PopupMenu, ShowsTheItemsAndReturnsTheChoice) {
  Window w;
  const std::vector<std::string> items = {kMenuAbout, kMenuClose,
                                          "Zamkni\xC4\x99t\xC4\x85"};  // ęą
  const struct {
    int downs;
    int expected;
  } cases[] = {{0, -1}, {1, 0}, {2, 1}};
  for (const auto& c : cases) {
    MenuScript::downs = c.downs;
    MenuScript::seen.clear();
    SetTimer(nullptr, 0, 50, MenuScript::OnTimer);
    EXPECT_EQ(w.window.PopupMenu(items), c.expected) << c.downs;
    ASSERT_EQ(MenuScript::seen.size(), 3u);
    EXPECT_EQ(MenuScript::seen[0], L"O programie");
    EXPECT_EQ(MenuScript::seen[1], L"Zamknij program");
    EXPECT_EQ(MenuScript::seen[2], L"Zamkni\u0119t\u0105");
    w.platform.DoEvents();
  }
}

TEST(Tick, DrawsTheCountIntoTheIconTheShellGets) {
  Rig rig;
  const std::string icon = rig.w.platform.TempDirectory() + IconFileName(GetCurrentProcessId());
  DeleteFileW(Widen(icon).c_str());
  ASSERT_FALSE(Exists(icon)) << "cannot clear " << icon;
  rig.frm.Form_Load();

  ASSERT_GE(rig.tray.calls.size(), 2u);
  const auto& add = rig.tray.calls.front();
  EXPECT_EQ(add.op, kNimAdd);
  EXPECT_EQ(add.data.hWnd, rig.w.window.PichookHWnd());
  EXPECT_EQ(add.data.cbSize, sizeof(TrayData));
  const auto& modify = rig.tray.calls.back();
  EXPECT_EQ(modify.op, kNimModify);
  EXPECT_EQ(modify.data.hIcon, rig.w.window.IconHandle());
  EXPECT_NE(modify.data.hIcon, add.data.hIcon);
  EXPECT_FALSE(Exists(icon)) << "icon file left behind";

  // The icon holds the drawn "<1" at the tray's small-icon size: two
  // colours, and the reader finds "<1" in them.
  const int size = rig.w.window.TrayIconSize();
  EXPECT_EQ(size, SmallIconSize());
  const tarmolin::test::Picture shown{
      size, test::IconPixels(reinterpret_cast<HICON>(modify.data.hIcon))};
  ASSERT_EQ(shown.px.size(), static_cast<std::size_t>(size * size));
  EXPECT_EQ(tarmolin::test::Colours(shown),
            (std::set<std::uint32_t>{test::kPaperRgb, tarmolin::test::kPalette[2]}));
  EXPECT_EQ(tarmolin::test::ReadText(tarmolin::test::InkOf(shown)), "<1");
  EXPECT_EQ(FrmMainProbe::Tag(rig.frm), "1");
}

// The tick's drawing for one count, in the platform's temporary folder;
// the icon file's bytes.
std::vector<std::uint8_t> ShowCount(test::WatchedPlatform& platform, Win32MainWindow& window,
                                    int count) {
  std::string dir = platform.TempDirectory();
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  std::string error;
  std::vector<std::uint8_t> file = tarmolin::test::ShowCount(platform, window, count, dir, &error);
  EXPECT_EQ(file.size(), kIconFileSize) << count << ": " << error;
  return file;
}

// The count's glyphs, with the real backend: each count of the table gives
// exactly the icon file of its 32-px picture, which the window prints (the
// same file as the Linux backend's); the icon the shell gets is the picture for
// the small-icon size, and so is the icon made at each of the table's
// sizes, in the icon's two colours only.
TEST(Tick, EachCountGivesTheFacesIconAtEverySize) {
  test::PrivateTemp temp("faces");
  test::WatchedPlatform platform;
  Win32MainWindow window{platform, kFrmMain, nullptr};
  const std::vector<std::uint8_t> head = test::ShippedHead();
  ASSERT_EQ(head.size(), 126u);
  for (const tarmolin::test::CounterCase& c : tarmolin::test::kCounterCases) {
    const std::string text = tarmolin::test::CountText(c.count);
    EXPECT_EQ(ShowCount(platform, window, c.count),
              tarmolin::test::ExpectedIconFile(head, tarmolin::test::ExpectedInk(c.count),
                                               c.inkIndex))
        << text << test::Art(test::PichookPicture(window, platform));
    const std::set<std::uint32_t> two{test::kPaperRgb,
                                      tarmolin::test::kPalette[static_cast<std::size_t>(c.inkIndex)]};
    const int shellSize = window.TrayIconSize();
    const tarmolin::test::Picture shell{
        shellSize, test::IconPixels(reinterpret_cast<HICON>(window.IconHandle()))};
    ASSERT_EQ(shell.px.size(), static_cast<std::size_t>(shellSize * shellSize)) << text;
    EXPECT_EQ(tarmolin::test::Colours(shell), two) << text;
    EXPECT_EQ(tarmolin::test::ReadText(tarmolin::test::InkOf(shell)), text) << shellSize;
    for (int size : tarmolin::test::kIconSizes) {
      const Icon made = PaintedIcon(CountPainter(text, DigitCode(c.count + 1)), size);
      const tarmolin::test::Picture p{size, test::IconPixels(made.get())};
      ASSERT_EQ(p.px.size(), static_cast<std::size_t>(size * size)) << text;
      EXPECT_EQ(tarmolin::test::Colours(p), two) << text << " at " << size;
      EXPECT_EQ(tarmolin::test::InkOf(p), tarmolin::test::ExpectedInk(c.count, size))
          << text << " at " << size;
    }
  }
  // Printing the count has nothing to say.
  EXPECT_TRUE(platform.diagnostics.empty()) << platform.diagnostics.front();
}

TEST(Tick, TaskbarCreatedRegistersTheIconAgain) {
  Rig rig;
  rig.frm.DoTraja();
  const std::size_t before = rig.tray.calls.size();
  SendMessageW(reinterpret_cast<HWND>(rig.w.window.hWnd()),
               RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
  ASSERT_EQ(rig.tray.calls.size(), before + 1);
  EXPECT_EQ(rig.tray.calls.back().op, kNimAdd);
  EXPECT_EQ(rig.tray.calls.back().data.hWnd, rig.w.window.PichookHWnd());
}

}  // namespace
}  // namespace tarmolin::win32

namespace tarmolin::win32 {
namespace {

// A failing tick shows in the record the shell gets: the fault's text while
// it lasts, the usual text again with the first tick that works.
TEST(Tick, FaultShowsInTheShellsTooltipUntilATickWorks) {
  test::PrivateTemp temp("fault-tip");
  test::WatchedPlatform platform;
  Win32MainWindow window{platform, kFrmMain, IconFromIcoBytes(kWaitIco, kWaitIco_size, 32)};
  test::CountingShell shell;
  FrmMain frm{platform, shell, window, [] {}};
  window.SetEvents(&frm);
  frm.Form_Load();
  const std::string usual = platform.ToShellText(kTooltip);
  EXPECT_EQ(std::string(shell.last.szTip), usual + "\nmniej ni\xC5\xBC minuta");
  const Handle good = shell.last.hIcon;

  // The temporary folder goes away.
  ASSERT_TRUE(RemoveDirectoryW(Widen(temp.Dir()).c_str()));
  frm.Timer1_Timer();
  const std::string faulty = platform.ToShellText(
      std::string(kFaultTipPrefix) + kFaultTempFolder);
  EXPECT_EQ(std::string(shell.last.szTip), faulty);
  EXPECT_LT(faulty.size(), sizeof shell.last.szTip);
  EXPECT_EQ(shell.last.hIcon, good) << "the icon shown stays";
  EXPECT_EQ(shell.ok[kNimModify], 2) << "the shell took the fault's text";
  EXPECT_EQ(std::string(FrmMainProbe::TrayRecord(frm).szTip), faulty);

  ASSERT_TRUE(CreateDirectoryW(Widen(temp.Dir()).c_str(), nullptr));
  frm.Timer1_Timer();
  const std::string again = usual + "\n2 minuty";
  EXPECT_EQ(std::string(shell.last.szTip), again);
  EXPECT_NE(shell.last.hIcon, good);
  for (std::size_t i = again.size() + 1; i < sizeof shell.last.szTip; ++i)
    ASSERT_EQ(shell.last.szTip[i], ' ') << i;
  shell.real.Notify(kNimDelete, shell.last);
}

// The counter icon at the screen's DPI: the file the tick writes for the
// counts <1, 1, 99 and 100. The DPI test runs this at 96, 120 and 144 DPI
// and compares the files (TARMOLIN_ICON_OUT) byte for byte.
TEST(AtScreenDpi, CounterIconFiles) {
  const char* out = std::getenv("TARMOLIN_ICON_OUT");
  if (!out) GTEST_SKIP() << "run by the DPI test";
  if (const char* dpi = std::getenv("TARMOLIN_EXPECT_DPI")) {
    Win32Platform p;
    EXPECT_DOUBLE_EQ(p.TwipsPerPixelX(), 1440.0 / std::atoi(dpi));
  }
  test::PrivateTemp temp("dpi-icon");
  test::WatchedPlatform platform;
  Win32MainWindow window{platform, kFrmMain, IconFromIcoBytes(kWaitIco, kWaitIco_size, 32)};
  RecordingTray tray;
  FrmMain frm{platform, tray, window, [] {}};
  window.SetEvents(&frm);
  std::vector<std::uint8_t> files;
  frm.Form_Load();
  files.insert(files.end(), platform.lastWritten.begin(), platform.lastWritten.end());
  for (int tick = 1; tick <= 100; ++tick) {
    frm.Timer1_Timer();
    if (tick == 1 || tick == 99 || tick == 100)
      files.insert(files.end(), platform.lastWritten.begin(), platform.lastWritten.end());
  }
  // The icon the shell was given has the small-icon size of this DPI (16
  // pixels at 100 %, a whole pixel more per 6 DPI), drawn for that size.
  const int dpi = std::getenv("TARMOLIN_EXPECT_DPI") ? std::atoi(std::getenv("TARMOLIN_EXPECT_DPI")) : 96;
  const int small = 16 * dpi / 96;
  EXPECT_EQ(window.TrayIconSize(), small);
  EXPECT_EQ(tray.calls.back().data.hIcon, window.IconHandle());
  const tarmolin::test::Picture shell{
      small, test::IconPixels(reinterpret_cast<HICON>(tray.calls.back().data.hIcon))};
  ASSERT_EQ(shell.px.size(), static_cast<std::size_t>(small * small)) << dpi;
  EXPECT_EQ(tarmolin::test::Colours(shell).size(), 2u);
  EXPECT_EQ(tarmolin::test::ReadText(tarmolin::test::InkOf(shell)), "100") << dpi;
  // Counts of four to six digits, drawn as a tick draws them.
  for (int count : {1440, 99999, 525600}) {
    const std::vector<std::uint8_t> file = ShowCount(platform, window, count);
    files.insert(files.end(), file.begin(), file.end());
  }
  ASSERT_EQ(files.size(), 7 * kIconFileSize);
  HANDLE f = CreateFileA(out, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE) << out;
  DWORD wrote = 0;
  WriteFile(f, files.data(), static_cast<DWORD>(files.size()), &wrote, nullptr);
  CloseHandle(f);
  EXPECT_EQ(wrote, files.size());
}

}  // namespace
}  // namespace tarmolin::win32
