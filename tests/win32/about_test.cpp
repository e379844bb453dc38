// The About window as the Win32 backend builds it from its definition.
#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "about/frm_about.h"
#include "platform/win32/win32_about.h"
#include "platform/win32/win32_main_window.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "tests/win32/gui_counts.h"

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

int Px(double twips, int which) {
  HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, which);
  ReleaseDC(nullptr, dc);
  return static_cast<int>(twips * dpi / 1440.0 + 0.5);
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
  EXPECT_EQ(client.right, Px(def.clientWidth, LOGPIXELSX));
  EXPECT_EQ(client.bottom, Px(def.clientHeight, LOGPIXELSY));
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
    EXPECT_EQ(r.left, Px(c.left, LOGPIXELSX)) << c.name;
    EXPECT_EQ(r.top, Px(c.top, LOGPIXELSY)) << c.name;
    EXPECT_EQ(r.bottom - r.top, Px(c.height, LOGPIXELSY)) << c.name;
  }
  EXPECT_TRUE(ChildWithText(
      hwnd_, L"Program obok zegara wy\u015Bwietla cyferk\u0119, kt\u00F3ra oznacza, "
             L"ile minut chodzi komputer"));

  // The picture holds the 32 x 32 stop icon.
  HWND pic = nullptr;
  for (HWND c : Children(hwnd_))
    if ((GetWindowLongPtrW(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) pic = c;
  ASSERT_TRUE(pic);
  EXPECT_TRUE(SendMessageW(pic, STM_GETICON, 0, 0));
  RECT pr{};
  GetClientRect(pic, &pr);
  EXPECT_EQ(pr.right, 32);
  EXPECT_EQ(pr.bottom, 32);
}

TEST_F(AboutWindow, ButtonsTabOrderAndFocus) {
  HWND ok = GetDlgItem(hwnd_, IDOK);
  HWND www = ChildWithText(hwnd_, L"WWW");
  ASSERT_TRUE(ok);
  ASSERT_TRUE(www);
  EXPECT_EQ(Text(ok), L"OK");
  EXPECT_EQ(GetWindowLongPtrW(ok, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
  EXPECT_TRUE(GetWindowLongPtrW(www, GWL_STYLE) & WS_TABSTOP);
  EXPECT_EQ(GetNextDlgTabItem(hwnd_, ok, FALSE), www);
  EXPECT_EQ(GetNextDlgTabItem(hwnd_, www, FALSE), ok);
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
      {{VK_TAB, VK_RETURN}, "Command1"},
      {{VK_TAB, VK_TAB, VK_RETURN}, "cmdOK"},
      {{VK_TAB, VK_ESCAPE}, "cmdOK"},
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
  HDC dc = GetDC(hwnd_);
  const int x = 100;
  const int grey = Px(2445, LOGPIXELSY), white = Px(2460, LOGPIXELSY);
  EXPECT_EQ(GetPixel(dc, x, grey), RGB(0x80, 0x80, 0x80));
  EXPECT_EQ(GetPixel(dc, x, white), RGB(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(GetPixel(dc, x, white + 1), RGB(0xFF, 0xFF, 0xFF));
  EXPECT_EQ(GetPixel(dc, x, grey - 1), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(dc, x, white + 2), GetSysColor(COLOR_BTNFACE));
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
  Win32MainWindow frmMain(platform, nullptr);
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
