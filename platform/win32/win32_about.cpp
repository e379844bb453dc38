#include "platform/win32/win32_about.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/window_def.h"
#include "platform/form_layout.h"
#include "platform/win32/win32_icon.h"
#include "platform/win32/win32_message_loop.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window.h"

#include <commctrl.h>

namespace tarmolin::win32 {

bool Readable(COLORREF text, COLORREF face) {
  const auto luma = [](COLORREF c) {
    return (299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c)) / 1000;
  };
  return std::abs(luma(text) - luma(face)) >= 96;
}

bool HighContrast() {
  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof hc;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) &&
         (hc.dwFlags & HCF_HIGHCONTRASTON);
}

namespace {

// The outer size of a window whose client area is width x height at `dpi`:
// the frame at that DPI where the system can say, else at the system's.
SIZE FrameSize(int width, int height, DWORD style, DWORD exStyle, int dpi) {
  using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = UserCall<AdjustFn>("AdjustWindowRectExForDpi");
  RECT r{0, 0, width, height};
  if (!adjustForDpi || !adjustForDpi(&r, style, FALSE, exStyle, static_cast<UINT>(dpi)))
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// Buttons in the system's visual style: the manifest asks for Common
// Controls 6, and loading the library registers its window classes (older
// systems do not do that on their own). Loaded by name, so the program
// imports nothing more; it stays loaded for the process.
void UseCommonControls() {
  static const bool done = [] {
    HMODULE lib = LoadLibraryW(L"comctl32.dll");
    using InitFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    const auto init = lib ? reinterpret_cast<InitFn>(reinterpret_cast<void*>(
                                GetProcAddress(lib, "InitCommonControlsEx")))
                          : nullptr;
    if (init) {
      const INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
      init(&icc);
    }
    return true;
  }();
  (void)done;
}

// The picture as a tab stop: a static control draws no focus of its own,
// so it is owner-drawn (its window text, never shown, is the name a screen
// reader reads) and repainted when the focus comes or goes.
LRESULT CALLBACK PictureProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  static const auto staticProc = reinterpret_cast<WNDPROC>(
      GetClassLongPtrW(hwnd, GCLP_WNDPROC));
  if (msg == WM_SETFOCUS || msg == WM_KILLFOCUS) InvalidateRect(hwnd, nullptr, FALSE);
  return CallWindowProcW(staticProc, hwnd, msg, wParam, lParam);
}

// Control IDs: the default button is IDOK, so that Enter finds it; the
// other controls are numbered from here in definition order.
constexpr int kFirstId = 100;

class Win32Form final : public Form {
 public:
  Win32Form(const FormDef& def, FormEvents& events);
  // Destroyed here, while everything its last messages touch is alive.
  ~Win32Form() override { hwnd_.reset(); }
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;

  Handle hWnd() const override { return reinterpret_cast<Handle>(hwnd_.get()); }
  void Show() override;
  bool IsOpen() const override { return static_cast<bool>(hwnd_); }
  void Unload() override { hwnd_.reset(); }  // WM_NCDESTROY does the rest

  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);

 private:
  struct Child {
    HWND hwnd;
    const ControlDef* def;
    int id;
    std::size_t index;  // in the definition and the layout
  };

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  // Places, fonts and the picture at dpi_, replacing the previous ones.
  void ApplyLayout();
  HFONT MakeFont(const FontDef* def, int height);
  void Paint(HDC dc);
  void Command(int id);
  void SetDefaultButton(int id);
  const Child* ById(int id) const;
  const Child* ByHwnd(HWND h) const;
  void ReleaseAll();

  const FormDef& def_;
  FormEvents& events_;
  // Set by the first message, given up by the last (WM_NCDESTROY).
  Window hwnd_;
  std::vector<Child> children_;
  int dpi_ = 96;
  FormLayout layout_;
  std::vector<GdiObject<HFONT>> fonts_;  // of the current layout
  Icon pictureIcon_;  // the picture's, at the layout's size
  Icon bigIcon_;
  Icon smallIcon_;
  int defaultId_ = 0;        // the definition's default button
  int currentDefault_ = 0;   // the button Enter presses now
  std::string cancelName_;   // the button Esc and the frame's close press
  std::string defaultName_;
  HWND firstFocus_ = nullptr;
  HWND lastFocus_ = nullptr;
};

Win32Form::Win32Form(const FormDef& def, FormEvents& events)
    : def_(def), events_(events) {
  RegisterOnce(kFormClass, Proc);
  UseCommonControls();
  // A fixed single border: caption and system menu, no sizing, no
  // minimise or maximise.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE;
  // Made at the centre of the screen, so that it is on that monitor; its
  // size follows from that monitor's DPI.
  const int cx = GetSystemMetrics(SM_CXSCREEN) / 2;
  const int cy = GetSystemMetrics(SM_CYSCREEN) / 2;
  // hwnd_ is set by the window's first message.
  if (!CreateWindowExW(exStyle, kFormClass, Widen(def.title).c_str(), style, cx,
                       cy, 0, 0, nullptr, nullptr, Instance(), this) ||
      !hwnd_)
    return;
  AddDialogWindow(hwnd_.get());

  CreateControls();
  dpi_ = WindowDpi(hwnd_.get());
  ApplyLayout();
  // Centred on the screen each time the window is loaded.
  const SIZE outer = FrameSize(layout_.clientWidth, layout_.clientHeight, style,
                               exStyle, dpi_);
  SetWindowPos(hwnd_.get(), nullptr, cx - outer.cx / 2, cy - outer.cy / 2, outer.cx,
               outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

HFONT Win32Form::MakeFont(const FontDef* def, int height) {
  // The window's default font is the system's dialog face.
  LOGFONTW lf{};
  if (!def) GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
  lf.lfHeight = -height;  // character height, as points give it
  lf.lfWidth = 0;
  lf.lfWeight = def ? def->weight : FW_NORMAL;
  if (def) {
    lf.lfItalic = def->italic;
    lf.lfUnderline = def->underline;
    lf.lfStrikeOut = def->strikethrough;
    lf.lfCharSet = static_cast<BYTE>(def->charset);
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    const std::wstring face = Widen(def->face);
    lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  }
  GdiObject<HFONT> font(CreateFontIndirectW(&lf));
  if (!font) return nullptr;
  fonts_.push_back(std::move(font));
  return fonts_.back().get();
}

void Win32Form::ApplyLayout() {
  layout_ = LayOut(def_, dpi_);
  // The old fonts and picture go once the controls hold the new ones.
  std::vector<GdiObject<HFONT>> oldFonts;
  oldFonts.swap(fonts_);
  Icon oldPicture = std::move(pictureIcon_);
  // The stop sign: the file holds a picture drawn for each size asked.
  pictureIcon_ = IconFromIcoBytes(def_.icon, def_.iconSize, layout_.iconSize);
  // The window's own icons at the system's icon sizes for its DPI.
  using MetricFn = int(WINAPI*)(int, UINT);
  static const auto metricForDpi = UserCall<MetricFn>("GetSystemMetricsForDpi");
  const auto metric = [this](int which) {
    return metricForDpi ? metricForDpi(which, static_cast<UINT>(dpi_)) : GetSystemMetrics(which);
  };
  Icon oldBig = std::move(bigIcon_), oldSmall = std::move(smallIcon_);
  bigIcon_ = IconFromIcoBytes(def_.icon, def_.iconSize, metric(SM_CXICON));
  smallIcon_ = IconFromIcoBytes(def_.icon, def_.iconSize, metric(SM_CXSMICON));
  SendMessageW(hwnd_.get(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
  SendMessageW(hwnd_.get(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
  HFONT dialogFont = MakeFont(nullptr, layout_.dialogFontHeight);
  for (const Child& c : children_) {
    const LaidOutControl& l = layout_.controls[c.index];
    if (c.def->kind == ControlKind::Picture)
      InvalidateRect(c.hwnd, nullptr, TRUE);  // drawn with the new icon
    else
      SendMessageW(c.hwnd, WM_SETFONT,
                   reinterpret_cast<WPARAM>(c.def->font ? MakeFont(c.def->font, l.fontHeight)
                                                        : dialogFont),
                   FALSE);
    SetWindowPos(c.hwnd, nullptr, l.rect.left, l.rect.top, l.rect.width,
                 l.rect.height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  InvalidateRect(hwnd_.get(), nullptr, TRUE);
}

void Win32Form::CreateControls() {

  // Windows in tab order: the dialog manager tabs through children in the
  // order they were created.
  std::vector<const ControlDef*> order;
  for (std::size_t i = 0; i < def_.controlCount; ++i)
    if (def_.controls[i].kind != ControlKind::Line) order.push_back(&def_.controls[i]);
  std::stable_sort(order.begin(), order.end(),
                   [](const ControlDef* a, const ControlDef* b) {
                     const int ta = a->tabIndex < 0 ? 1 << 20 : a->tabIndex;
                     const int tb = b->tabIndex < 0 ? 1 << 20 : b->tabIndex;
                     return ta < tb;
                   });

  int nextId = kFirstId;
  // Placed and given their fonts by ApplyLayout.
  const int x = 0, y = 0, w = 0, h = 0;
  for (const ControlDef* c : order) {
    const std::wstring text = Widen(c->text ? c->text : "");
    HWND child = nullptr;
    int id = nextId++;
    switch (c->kind) {
      case ControlKind::Picture:
        // Its box is its icon's size (ApplyLayout).
        child = CreateWindowExW(
            0, L"STATIC", Widen(c->accessibleName ? c->accessibleName : "").c_str(),
            WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | (c->tabIndex >= 0 ? WS_TABSTOP : 0), x, y,
            0, 0, hwnd_.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Instance(),
            nullptr);
        if (child)
          SetWindowLongPtrW(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PictureProc));
        break;
      case ControlKind::Label:
        // SS_LEFT wraps words inside the fixed box.
        child = CreateWindowExW(0, L"STATIC", text.c_str(),
                                WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x, y,
                                w, h, hwnd_.get(),
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                Instance(), nullptr);
        break;
      case ControlKind::CommandButton: {
        if (c->isDefault) id = IDOK;
        else if (c->isCancel) id = IDCANCEL;
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY |
                      (c->isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        child = CreateWindowExW(0, L"BUTTON", text.c_str(), style, x, y, w, h,
                                hwnd_.get(),
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                Instance(), nullptr);
        if (c->isDefault) {
          defaultId_ = currentDefault_ = id;
          defaultName_ = c->name;
          firstFocus_ = child;
        }
        if (c->isCancel) cancelName_ = c->name;
        if (!firstFocus_ && c->tabIndex >= 0) firstFocus_ = child;
        break;
      }
      case ControlKind::Line:
        break;
    }
    if (!child) continue;
    children_.push_back({child, c, id, static_cast<std::size_t>(c - def_.controls)});
  }
  if (cancelName_.empty()) cancelName_ = defaultName_;
}

const Win32Form::Child* Win32Form::ById(int id) const {
  for (const Child& c : children_)
    if (c.id == id) return &c;
  return nullptr;
}

const Win32Form::Child* Win32Form::ByHwnd(HWND h) const {
  for (const Child& c : children_)
    if (c.hwnd == h) return &c;
  return nullptr;
}

void Win32Form::Show() {
  if (!hwnd_) return;
  ShowWindow(hwnd_.get(), SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_.get());
  const HWND focus = GetFocus();
  if (!focus || !IsChild(hwnd_.get(), focus)) SetFocus(lastFocus_ ? lastFocus_ : firstFocus_);
}

void Win32Form::SetDefaultButton(int id) {
  // As a dialog does it: the focused button is the one Enter presses and
  // wears the thick border; otherwise the definition's default button.
  if (id == currentDefault_) return;
  if (const Child* old = ById(currentDefault_))
    SendMessageW(old->hwnd, BM_SETSTYLE, BS_PUSHBUTTON | BS_NOTIFY, TRUE);
  currentDefault_ = id;
  if (const Child* now = ById(id))
    SendMessageW(now->hwnd, BM_SETSTYLE, BS_DEFPUSHBUTTON | BS_NOTIFY, TRUE);
}

void Win32Form::Command(int id) {
  // Esc arrives as IDCANCEL even without a button of that ID.
  if (id == IDCANCEL) {
    if (const Child* c = ById(IDCANCEL)) {
      events_.Click(c->def->name);
    } else if (!cancelName_.empty()) {
      events_.Click(cancelName_);
    }
    return;
  }
  const Child* c = ById(id);
  if (c && c->def->kind == ControlKind::CommandButton) events_.Click(c->def->name);
}

void Win32Form::Paint(HDC dc) {
  // The lines, in definition order, so the later one lies on top. A wide
  // line grows down (or right) from its position, as a form draws it.
  for (const LaidOutControl& l : layout_.controls) {
    if (l.def->kind != ControlKind::Line) continue;
    const COLORREF colour =
        l.def->colour == kDefaultColour ? GetSysColor(COLOR_WINDOWTEXT) : l.def->colour;
    const RECT r{l.rect.left, l.rect.top, l.rect.left + l.rect.width,
                 l.rect.top + l.rect.height};
    const GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
    if (brush) FillRect(dc, &r, brush.get());
  }
}

void Win32Form::ReleaseAll() {
  RemoveDialogWindow(hwnd_.get());
  fonts_.clear();
  pictureIcon_.reset();
  bigIcon_.reset();
  smallIcon_.reset();
  children_.clear();
  hwnd_.release();  // being destroyed already
}

LRESULT CALLBACK Win32Form::Proc(HWND hwnd, UINT msg, WPARAM wParam,
                                 LPARAM lParam) {
  auto* self = Attached<Win32Form>(hwnd, msg, lParam);
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCCREATE) self->hwnd_.reset(hwnd);
  if (msg == WM_NCDESTROY) {
    // The children are gone by now; their fonts and icons can go too.
    self->ReleaseAll();
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  return self->OnMessage(msg, wParam, lParam);
}

LRESULT Win32Form::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (code == BN_SETFOCUS) {
        SetDefaultButton(id);
      } else if (code == BN_KILLFOCUS) {
        SetDefaultButton(defaultId_);
      } else if (code == BN_CLICKED) {
        Command(id);
      }
      return 0;
    }
    case WM_DRAWITEM: {
      // The picture: its icon on the dialog's face, and the focus frame
      // round it while it has the focus.
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      const Child* c = ByHwnd(d->hwndItem);
      if (!c || c->def->kind != ControlKind::Picture) return FALSE;
      FillRect(d->hDC, &d->rcItem, GetSysColorBrush(COLOR_BTNFACE));
      if (pictureIcon_)
        DrawIconEx(d->hDC, d->rcItem.left, d->rcItem.top, pictureIcon_.get(),
                   d->rcItem.right - d->rcItem.left, d->rcItem.bottom - d->rcItem.top, 0,
                   nullptr, DI_NORMAL);
      if (GetFocus() == d->hwndItem) DrawFocusRect(d->hDC, &d->rcItem);
      return TRUE;
    }
    case DM_GETDEFID:
      return currentDefault_ ? MAKELRESULT(currentDefault_, DC_HASDEFID) : 0;
    case WM_CLOSE:
      // The frame's close box acts as the cancel button.
      if (!cancelName_.empty()) events_.Click(cancelName_);
      else hwnd_.reset();
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(hwnd_.get(), focus)) lastFocus_ = focus;
      } else {
        SetFocus(lastFocus_ ? lastFocus_ : firstFocus_);
      }
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // A dialog's colours, so that a dark or high-contrast scheme reaches
      // the window; only the labels the definition makes black stay so,
      // and not under high contrast or on a face too dark to show them.
      const Child* c = ByHwnd(reinterpret_cast<HWND>(lParam));
      HDC dc = reinterpret_cast<HDC>(wParam);
      const COLORREF text = c && c->def->colour != kDefaultColour && !HighContrast() &&
                                    Readable(c->def->colour, GetSysColor(COLOR_BTNFACE))
                                ? c->def->colour
                                : GetSysColor(COLOR_WINDOWTEXT);
      SetTextColor(dc, text);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DPICHANGED: {
      // Moved to a monitor of another DPI (or the DPI changed): the
      // system's suggested rectangle, and everything laid out again.
      dpi_ = HIWORD(wParam);
      const auto* r = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(hwnd_.get(), nullptr, r->left, r->top, r->right - r->left,
                   r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
      ApplyLayout();
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_.get(), &ps);
      Paint(dc);
      EndPaint(hwnd_.get(), &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_.get(), msg, wParam, lParam);
  }
}

}  // namespace

std::unique_ptr<Form> Win32FormFactory::Load(const FormDef& def,
                                             FormEvents& events) {
  auto form = std::make_unique<Win32Form>(def, events);
  if (!form->IsOpen()) return nullptr;
  return form;
}

}  // namespace tarmolin::win32
