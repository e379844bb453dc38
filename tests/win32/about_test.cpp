// The About window as the Win32 backend builds it from its definition.
#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "about/frm_about.h"
#include "data/embedded.h"
#include "platform/win32/win32_about.h"
#include "platform/win32/win32_icon.h"
#include "platform/form_layout.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "tests/win32/gui_counts.h"
#include "tray/frm_main.h"

namespace tarmolin::win32 {
namespace {

struct RecordingEvents final : FormEvents {
  std::vector<std::string> clicks;
  std::unique_ptr<Form>* form = nullptr;  // unloaded on "cmdOK" when set
  void Click(std::string_view name) override {
    clicks.emplace_back(name);
    if (form && *form && name == "cmdOK") (*form)->Unload();
  }
};

// Twips at the DPI of the monitor an open About window is on.
int Px(double twips) {
  HWND about = FindWindowW(kFormClass, nullptr);
  return TwipsToPixels(twips, WindowDpi(about));
}

// A child's rectangle in its parent's client coordinates.
PxRect ChildRect(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
  return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// The pixel height a control's font was made with.
int FontHeight(HWND control) {
  LOGFONTW lf{};
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  if (!font || !GetObjectW(font, sizeof lf, &lf)) return 0;
  return lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
}

std::wstring Text(HWND h) {
  wchar_t buf[512] = {};
  GetWindowTextW(h, buf, 512);
  return buf;
}

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
    out.push_back(c);
  return out;
}

HWND ChildWithText(HWND parent, const std::wstring& text) {
  for (HWND c : Children(parent))
    if (Text(c) == text) return c;
  return nullptr;
}

// The stop sign: an owner-drawn picture, named for screen readers.
HWND PictureOf(HWND form) {
  HWND pic = ChildWithText(form, L"Znak STOP");
  return pic && (GetWindowLongPtrW(pic, GWL_STYLE) & SS_TYPEMASK) == SS_OWNERDRAW ? pic : nullptr;
}

// Pumps what is queued, the way the program's loop does.
void Pump() {
  Win32Platform p;
  for (int i = 0; i < 3; ++i) p.DoEvents();
}

class AboutWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    events_.form = &form_;
    form_ = factory_.Load(AboutFormDef(), events_);
    ASSERT_TRUE(form_);
    hwnd_ = reinterpret_cast<HWND>(form_->hWnd());
  }
  void Show() {
    form_->Show();
    Pump();
  }
  Win32FormFactory factory_;
  RecordingEvents events_;
  std::unique_ptr<Form> form_;
  HWND hwnd_ = nullptr;
};

TEST_F(AboutWindow, BuiltFromTheDefinition) {
  const FormDef& def = AboutFormDef();
  ASSERT_TRUE(IsWindow(hwnd_));
  EXPECT_FALSE(IsWindowVisible(hwnd_)) << "loaded hidden";
  wchar_t cls[64];
  GetClassNameW(hwnd_, cls, 64);
  EXPECT_STREQ(cls, kFormClass);
  EXPECT_EQ(Text(hwnd_), L"O programie");

  RECT client{};
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(client.right, Px(def.clientWidth));
  EXPECT_EQ(client.bottom, Px(def.clientHeight));
  RECT frame{};
  GetWindowRect(hwnd_, &frame);
  const int cx = (frame.left + frame.right) / 2, cy = (frame.top + frame.bottom) / 2;
  EXPECT_NEAR(cx, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR(cy, GetSystemMetrics(SM_CYSCREEN) / 2, 1);

  const LONG_PTR style = GetWindowLongPtrW(hwnd_, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX | WS_CHILD));
  EXPECT_EQ(GetWindow(hwnd_, GW_OWNER), nullptr);
  EXPECT_TRUE(SendMessageW(hwnd_, WM_GETICON, ICON_BIG, 0));
  EXPECT_TRUE(SendMessageW(hwnd_, WM_GETICON, ICON_SMALL, 0));

  // Every label's text, Polish letters included, and in its box.
  for (std::size_t i = 0; i < def.controlCount; ++i) {
    const ControlDef& c = def.controls[i];
    if (c.kind != ControlKind::Label) continue;
    HWND label = ChildWithText(hwnd_, Widen(c.text));
    ASSERT_TRUE(label) << c.name;
    RECT r{};
    GetWindowRect(label, &r);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, Px(c.left)) << c.name;
    EXPECT_EQ(r.top, Px(c.top)) << c.name;
    EXPECT_EQ(r.bottom - r.top, Px(c.height)) << c.name;
  }
  EXPECT_TRUE(ChildWithText(
      hwnd_, L"Program obok zegara wy\u015Bwietla cyferk\u0119, kt\u00F3ra oznacza, "
             L"ile minut chodzi komputer"));

  // The picture's box is the 32 x 32 stop icon's.
  HWND pic = PictureOf(hwnd_);
  ASSERT_TRUE(pic);
  RECT pr{};
  GetClientRect(pic, &pr);
  EXPECT_EQ(pr.right, Px(kIconTwips));
  EXPECT_EQ(pr.bottom, Px(kIconTwips));
}

TEST_F(AboutWindow, ButtonsTabOrderAndFocus) {
  HWND ok = GetDlgItem(hwnd_, IDOK);
  HWND www = ChildWithText(hwnd_, L"WWW");
  ASSERT_TRUE(ok);
  ASSERT_TRUE(www);
  EXPECT_EQ(Text(ok), L"OK");
  EXPECT_EQ(GetWindowLongPtrW(ok, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_TRUE(GetWindowLongPtrW(www, GWL_STYLE) & WS_TABSTOP);
  // The definition's order, labels passed over: OK, the stop sign, WWW.
  HWND pic = PictureOf(hwnd_);
  ASSERT_TRUE(pic);
  EXPECT_EQ(GetNextDlgTabItem(hwnd_, ok, FALSE), pic);
  EXPECT_EQ(GetNextDlgTabItem(hwnd_, pic, FALSE), www);
  EXPECT_EQ(GetNextDlgTabItem(hwnd_, www, FALSE), ok);
  EXPECT_EQ(GetNextDlgTabItem(hwnd_, ok, TRUE), www);
  Show();
  EXPECT_TRUE(IsWindowVisible(hwnd_));
  EXPECT_EQ(GetFocus(), ok);
}

TEST_F(AboutWindow, KeyboardPressesTheRightButton) {
  const struct {
    std::vector<WPARAM> keys;
    const char* clicked;
  } cases[] = {
      {{VK_ESCAPE}, "cmdOK"},
      {{VK_RETURN}, "cmdOK"},
      // On the stop sign Enter presses the default button.
      {{VK_TAB, VK_RETURN}, "cmdOK"},
      {{VK_TAB, VK_TAB, VK_RETURN}, "Command1"},
      {{VK_TAB, VK_TAB, VK_SPACE}, "Command1"},
      {{VK_TAB, VK_TAB, VK_TAB, VK_RETURN}, "cmdOK"},
      {{VK_TAB, VK_TAB, VK_ESCAPE}, "cmdOK"},
  };
  for (const auto& c : cases) {
    events_.clicks.clear();
    form_ = factory_.Load(AboutFormDef(), events_);
    ASSERT_TRUE(form_);
    Show();
    for (WPARAM key : c.keys) {
      ASSERT_TRUE(GetFocus());
      PostMessageW(GetFocus(), WM_KEYDOWN, key, 1);
      PostMessageW(GetFocus(), WM_KEYUP, key, 0xC0000001);
      Pump();
    }
    ASSERT_EQ(events_.clicks.size(), 1u) << c.clicked;
    EXPECT_EQ(events_.clicks[0], c.clicked);
  }
}

TEST_F(AboutWindow, FrameCloseActsAsOkAndUnloadEndsIt) {
  Show();
  SendMessageW(hwnd_, WM_CLOSE, 0, 0);
  ASSERT_EQ(events_.clicks, std::vector<std::string>{"cmdOK"});
  EXPECT_FALSE(form_->IsOpen());
  EXPECT_FALSE(IsWindow(hwnd_));

  // A fresh window, centred again even after the old one was moved.
  form_ = factory_.Load(AboutFormDef(), events_);
  ASSERT_TRUE(form_ && form_->IsOpen());
  HWND again = reinterpret_cast<HWND>(form_->hWnd());
  SetWindowPos(again, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  form_->Unload();
  form_ = factory_.Load(AboutFormDef(), events_);
  RECT frame{};
  GetWindowRect(reinterpret_cast<HWND>(form_->hWnd()), &frame);
  EXPECT_NEAR((frame.left + frame.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
}

TEST_F(AboutWindow, EtchedLineGreyAboveWhite) {
  Show();
  UpdateWindow(hwnd_);
  const FormLayout l = LayOut(AboutFormDef(), WindowDpi(hwnd_));
  PxRect grey{}, white{};
  for (const LaidOutControl& c : l.controls)
    if (c.def->kind == ControlKind::Line) (c.def->colour == 0x808080 ? grey : white) = c.rect;
  ASSERT_EQ(grey.top + grey.height, white.top);
  HDC dc = GetDC(hwnd_);
  const int x = 100;
  for (int y = grey.top; y < white.top; ++y) EXPECT_EQ(GetPixel(dc, x, y), RGB(0x80, 0x80, 0x80)) << y;
  for (int y = white.top; y < white.top + white.height; ++y)
    EXPECT_EQ(GetPixel(dc, x, y), RGB(0xFF, 0xFF, 0xFF)) << y;
  EXPECT_EQ(GetPixel(dc, x, grey.top - 1), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(dc, x, white.top + white.height), GetSysColor(COLOR_BTNFACE));
  ReleaseDC(hwnd_, dc);
}

TEST_F(AboutWindow, FiftyOpeningsLeakNothing) {
  form_.reset();
  auto cycle = [&] {
    form_ = factory_.Load(AboutFormDef(), events_);
    form_->Show();
    Pump();
    form_->Unload();
    Pump();
    form_.reset();
  };
  cycle();
  const test::GuiCounts before = test::CountGuiObjects();
  for (int i = 0; i < 50; ++i) cycle();
  const test::GuiCounts after = test::CountGuiObjects();
  EXPECT_LE(after.gdi - before.gdi, 2);
  EXPECT_LE(after.user - before.user, 2);
}

// Each child where the layout puts it at the window's DPI, with the fonts
// it gives; also the numbers themselves where the DPI is one of the three
// the DPI test sets (TARMOLIN_EXPECT_DPI).
// The width of an icon's own picture, in pixels; 0 for no icon.
int IconWidth(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return 0;
  BITMAP bm{};
  const int width = GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm)
                        ? bm.bmWidth
                        : 0;
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return width;
}

// The stop sign holds a picture drawn for each size a window asks for, from
// 100 % to 300 %: none is stretched from another.
TEST(StopSign, HoldsEachSizeAWindowAsksFor) {
  for (int px : {16, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72, 80, 96}) {
    const Icon icon = IconFromIcoBytes(kStopIco, kStopIco_size, px);
    EXPECT_EQ(IconWidth(icon.get()), px);
  }
}

TEST_F(AboutWindow, LaidOutAtTheDpiOfItsMonitor) {
  const int dpi = WindowDpi(hwnd_);
  const FormLayout want = LayOut(AboutFormDef(), dpi);
  RECT client{};
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(client.right, want.clientWidth);
  EXPECT_EQ(client.bottom, want.clientHeight);
  HWND title = ChildWithText(hwnd_, L"Tarmolin");
  HWND ok = GetDlgItem(hwnd_, IDOK);
  HWND www = ChildWithText(hwnd_, L"WWW");
  ASSERT_TRUE(title && ok && www);
  for (const LaidOutControl& c : want.controls) {
    if (c.def->kind == ControlKind::Line) continue;
    HWND h = c.def->kind == ControlKind::Picture ? nullptr
                                                 : ChildWithText(hwnd_, Widen(c.def->text));
    if (!h) continue;  // the picture: checked below
    EXPECT_EQ(ChildRect(h), c.rect) << c.def->name << " at " << dpi;
    EXPECT_EQ(FontHeight(h), c.fontHeight) << c.def->name << " at " << dpi;
  }
  // The title bar's icons: the stop sign drawn for the system's icon sizes
  // at this DPI (16 and 32 px at 100 %, a pixel more per 6 and 3 DPI).
  EXPECT_EQ(IconWidth(reinterpret_cast<HICON>(SendMessageW(hwnd_, WM_GETICON, ICON_SMALL, 0))),
            16 * dpi / 96);
  EXPECT_EQ(IconWidth(reinterpret_cast<HICON>(SendMessageW(hwnd_, WM_GETICON, ICON_BIG, 0))),
            32 * dpi / 96);
  // The picture's box is the stop sign's size at this DPI.
  for (const LaidOutControl& c : want.controls)
    if (c.def->kind == ControlKind::Picture) {
      ASSERT_TRUE(PictureOf(hwnd_));
      EXPECT_EQ(ChildRect(PictureOf(hwnd_)), c.rect) << "at " << dpi;
    }

  const char* expect = std::getenv("TARMOLIN_EXPECT_DPI");
  if (!expect) return;
  const struct {
    int dpi, clientW, clientH, titleFont;
    PxRect ok, www;
  } table[] = {
      {96, 382, 237, 18, {283, 175, 84, 23}, {283, 203, 84, 23}},
      {120, 477, 296, 22, {353, 218, 105, 28}, {353, 254, 105, 28}},
      {144, 573, 355, 27, {424, 262, 126, 34}, {424, 304, 126, 34}},
  };
  ASSERT_EQ(dpi, std::atoi(expect)) << "the window does not see the screen's DPI";
  bool found = false;
  for (const auto& row : table) {
    if (row.dpi != dpi) continue;
    found = true;
    EXPECT_EQ(client.right, row.clientW);
    EXPECT_EQ(client.bottom, row.clientH);
    EXPECT_EQ(FontHeight(title), row.titleFont);
    EXPECT_EQ(ChildRect(ok), row.ok);
    EXPECT_EQ(ChildRect(www), row.www);
  }
  EXPECT_TRUE(found) << "no table row for " << dpi;
}

// Moved to a monitor of 144 DPI: the window takes the rectangle the system
// suggests and lays out its controls, fonts, picture and line again.
TEST_F(AboutWindow, DpiChangeTakesTheSuggestedRectangleAndLaysOutAgain) {
  Show();
  RECT frame{}, client{};
  GetWindowRect(hwnd_, &frame);
  GetClientRect(hwnd_, &client);
  const int extraW = (frame.right - frame.left) - client.right;
  const int extraH = (frame.bottom - frame.top) - client.bottom;
  const RECT suggested{40, 30, 40 + 573 + extraW, 30 + 355 + extraH};
  SendMessageW(hwnd_, WM_DPICHANGED, MAKEWPARAM(144, 144),
               reinterpret_cast<LPARAM>(&suggested));
  RECT now{};
  GetWindowRect(hwnd_, &now);
  EXPECT_TRUE(EqualRect(&now, &suggested));
  GetClientRect(hwnd_, &client);
  EXPECT_EQ(client.right, 573);
  EXPECT_EQ(client.bottom, 355);

  const FormLayout want = LayOut(AboutFormDef(), 144);
  EXPECT_EQ(ChildRect(GetDlgItem(hwnd_, IDOK)), (PxRect{424, 262, 126, 34}));
  EXPECT_EQ(ChildRect(ChildWithText(hwnd_, L"WWW")), (PxRect{424, 304, 126, 34}));
  EXPECT_EQ(FontHeight(ChildWithText(hwnd_, L"Tarmolin")), 27);
  EXPECT_EQ(FontHeight(GetDlgItem(hwnd_, IDOK)), want.dialogFontHeight);
  HWND pic = PictureOf(hwnd_);
  ASSERT_TRUE(pic);
  EXPECT_EQ(ChildRect(pic), (PxRect{24, 24, 48, 48}));
  // The stop sign fills its 48 pixels: dark red well right of and below
  // where a 32-pixel image would end.
  UpdateWindow(hwnd_);
  HDC pdc = GetDC(pic);
  EXPECT_EQ(GetPixel(pdc, 40, 12), RGB(0x80, 0, 0));
  EXPECT_EQ(GetPixel(pdc, 12, 40), RGB(0x80, 0, 0));
  ReleaseDC(pic, pdc);
  // The etched line at its 144-DPI rows: grey 244-245, white 246-248.
  HDC dc = GetDC(hwnd_);
  EXPECT_EQ(GetPixel(dc, 100, 243), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(dc, 100, 244), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(GetPixel(dc, 100, 245), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(GetPixel(dc, 100, 246), RGB(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(GetPixel(dc, 100, 248), RGB(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(GetPixel(dc, 100, 249), GetSysColor(COLOR_BTNFACE));
  ReleaseDC(hwnd_, dc);
}

// Labels take the dialog's colours unless the definition makes them black.
TEST_F(AboutWindow, LabelColoursComeFromTheSystem) {
  HDC dc = CreateCompatibleDC(nullptr);
  const struct {
    const wchar_t* text;
    COLORREF colour;
  } cases[] = {{L"wersja 2.0", GetSysColor(COLOR_WINDOWTEXT)}, {L"Tarmolin", RGB(0, 0, 0)}};
  for (const auto& c : cases) {
    HWND label = ChildWithText(hwnd_, c.text);
    ASSERT_TRUE(label);
    SetTextColor(dc, RGB(1, 2, 3));
    const LRESULT brush = SendMessageW(hwnd_, WM_CTLCOLORSTATIC,
                                       reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(label));
    EXPECT_EQ(GetTextColor(dc), c.colour);
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(brush, reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE)));
  }
  DeleteDC(dc);
}

// Under a high-contrast scheme (white text on black, as High Contrast Black
// has it) no label stays black on black: each takes the scheme's text
// colour. Wine 8 cannot switch high contrast itself on (SPI_SETHIGHCONTRAST
// fails), so the scheme's colours are set; the labels must show either way.
TEST_F(AboutWindow, LabelsShowOnAHighContrastScheme) {
  const int which[] = {COLOR_BTNFACE, COLOR_WINDOWTEXT, COLOR_BTNTEXT, COLOR_WINDOW};
  COLORREF saved[4];
  for (int i = 0; i < 4; ++i) saved[i] = GetSysColor(which[i]);
  const COLORREF black[] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 255, 255), RGB(0, 0, 0)};
  ASSERT_TRUE(SetSysColors(4, which, black));
  HDC dc = CreateCompatibleDC(nullptr);
  for (const wchar_t* text : {L"Tarmolin", L"wersja 2.0"}) {
    HWND label = ChildWithText(hwnd_, text);
    ASSERT_TRUE(label);
    SendMessageW(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                 reinterpret_cast<LPARAM>(label));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 255, 255)) << Narrow(text);
    EXPECT_TRUE(Readable(GetTextColor(dc), GetBkColor(dc))) << Narrow(text);
  }
  DeleteDC(dc);
  SetSysColors(4, which, saved);
}

// The test program carries the program's manifest and so gets what the
// program gets: the buttons of Common Controls 6, which alone know their
// ideal size. (Wine 8 reports per-monitor DPI awareness with or without a
// manifest, so that part is not observable here.)
TEST_F(AboutWindow, ManifestGivesThemedButtons) {
  SIZE ideal{};
  EXPECT_TRUE(SendMessageW(GetDlgItem(hwnd_, IDOK), BCM_GETIDEALSIZE, 0,
                           reinterpret_cast<LPARAM>(&ideal)));
  EXPECT_GT(ideal.cx, 0);
}

TEST(FrmAboutOnWin32, OneWindowAtATime) {
  Win32Platform platform;
  Win32FormFactory forms;
  FrmAbout about(forms, platform, 0);
  auto count = [] {
    int n = 0;
    for (HWND h = FindWindowExW(nullptr, nullptr, kFormClass, nullptr); h;
         h = FindWindowExW(nullptr, h, kFormClass, nullptr))
      ++n;
    return n;
  };
  about.Show();
  const Handle first = about.Window()->hWnd();
  about.Show();
  EXPECT_EQ(about.Window()->hWnd(), first);
  EXPECT_EQ(count(), 1);
  about.Click("cmdOK");
  EXPECT_FALSE(about.IsOpen());
  EXPECT_EQ(count(), 0);
  about.Show();
  EXPECT_TRUE(about.IsOpen());
  EXPECT_EQ(count(), 1);
  about.Click("cmdOK");
}

// What the shell was asked to open, recorded in place of ShellExecuteA: the
// test program's import of it is pointed at Record, so the backend's own
// call, arguments and all, lands here.
struct ShellCall {
  HWND owner;
  std::string verb, file, parameters, directory;
  bool nullParameters, nullDirectory;
  int show;
};
std::vector<ShellCall> g_shellCalls;

HINSTANCE WINAPI RecordShellExecute(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters,
                                    LPCSTR directory, INT show) {
  const auto text = [](LPCSTR s) { return s ? std::string(s) : std::string(); };
  g_shellCalls.push_back({owner, text(verb), text(file), text(parameters), text(directory),
                          parameters == nullptr, directory == nullptr, show});
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(33));
}

// Points this program's import of dll!name at `hook`; returns the old target.
void* PatchImport(const char* dll, const char* name, void* hook) {
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
      base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       imp->Name; ++imp) {
    if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), dll) != 0) continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
      DWORD old = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
      void* was = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      return was;
    }
  }
  return nullptr;
}

// "WWW" pressed in the real window asks the shell, through ShellExecuteA,
// to open the home page with frmMain as the owner window, the verb "open",
// empty parameters and folder, shown normally.
TEST(FrmAboutOnWin32, WwwHandsTheShellFrmMainOpenAndTheAddress) {
  Win32Platform platform;
  Win32MainWindow frmMain(platform, kFrmMain, nullptr);
  Win32FormFactory forms;
  FrmAbout about(forms, platform, frmMain.hWnd());
  void* real = PatchImport("shell32.dll", "ShellExecuteA",
                           reinterpret_cast<void*>(&RecordShellExecute));
  ASSERT_NE(real, nullptr) << "no import of ShellExecuteA to record";
  g_shellCalls.clear();
  about.Show();
  Pump();
  HWND www = ChildWithText(reinterpret_cast<HWND>(about.Window()->hWnd()), L"WWW");
  ASSERT_NE(www, nullptr);
  SendMessageW(www, BM_CLICK, 0, 0);
  Pump();
  PatchImport("shell32.dll", "ShellExecuteA", real);

  ASSERT_EQ(g_shellCalls.size(), 1u);
  const ShellCall& c = g_shellCalls[0];
  EXPECT_EQ(c.owner, reinterpret_cast<HWND>(frmMain.hWnd()));
  EXPECT_EQ(c.verb, "open");
  EXPECT_EQ(c.file, kHomePage);
  EXPECT_EQ(c.parameters, "");
  EXPECT_FALSE(c.nullParameters);
  EXPECT_EQ(c.directory, "");
  EXPECT_FALSE(c.nullDirectory);
  EXPECT_EQ(c.show, SW_SHOWNORMAL);
  EXPECT_TRUE(about.IsOpen()) << "WWW closed the About window";
  about.Click("cmdOK");
}

}  // namespace
}  // namespace tarmolin::win32
