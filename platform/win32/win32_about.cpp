#include "platform/win32/win32_about.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "about/frm_about_def.h"
#include "platform/win32/win32_text.h"

namespace tarmolin::win32 {

namespace {

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Open forms, for the message loop's keyboard handling.
std::vector<HWND>& OpenForms() {
  static std::vector<HWND> forms;
  return forms;
}

double TwipsPerPixel(int which) {
  HDC dc = GetDC(nullptr);
  const int dpi = dc ? GetDeviceCaps(dc, which) : 0;
  if (dc) ReleaseDC(nullptr, dc);
  return 1440.0 / (dpi > 0 ? dpi : 96);
}

int PxX(double twips) {
  return static_cast<int>(std::lround(twips / TwipsPerPixel(LOGPIXELSX)));
}
int PxY(double twips) {
  return static_cast<int>(std::lround(twips / TwipsPerPixel(LOGPIXELSY)));
}

std::uint16_t U16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) |
         (static_cast<std::uint32_t>(p[3]) << 24);
}

// Control IDs: the default button is IDOK, so that Enter finds it; the
// other controls are numbered from here in definition order.
constexpr int kFirstId = 100;

class Win32Form final : public Form {
 public:
  Win32Form(const FormDef& def, FormEvents& events);
  ~Win32Form() override {
    if (hwnd_) DestroyWindow(hwnd_);
  }
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;

  Handle hWnd() const override { return reinterpret_cast<Handle>(hwnd_); }
  void Show() override;
  bool IsOpen() const override { return hwnd_ != nullptr; }
  void Unload() override {
    if (hwnd_) DestroyWindow(hwnd_);  // WM_NCDESTROY does the rest
  }

  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);

 private:
  struct Child {
    HWND hwnd;
    const ControlDef* def;
    int id;
  };

  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void Paint(HDC dc);
  void Command(int id);
  void SetDefaultButton(int id);
  const Child* ById(int id) const;
  const Child* ByHwnd(HWND h) const;
  void ReleaseAll();

  const FormDef& def_;
  FormEvents& events_;
  HWND hwnd_ = nullptr;
  std::vector<Child> children_;
  std::vector<HFONT> fonts_;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  int defaultId_ = 0;        // the definition's default button
  int currentDefault_ = 0;   // the button Enter presses now
  std::string cancelName_;   // the button Esc and the frame's close press
  std::string defaultName_;
  HWND firstFocus_ = nullptr;
  HWND lastFocus_ = nullptr;
};

void RegisterFormClass() {
  WNDCLASSEXW wc{};
  if (GetClassInfoExW(Instance(), kFormClass, &wc)) return;
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = Win32Form::Proc;
  wc.hInstance = Instance();
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = kFormClass;
  RegisterClassExW(&wc);
}

Win32Form::Win32Form(const FormDef& def, FormEvents& events)
    : def_(def), events_(events) {
  RegisterFormClass();
  // A fixed single border: caption and system menu, no sizing, no
  // minimise or maximise.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE;
  RECT r{0, 0, PxX(def.clientWidth), PxY(def.clientHeight)};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // Centred on the screen each time the window is loaded.
  const int x = (GetSystemMetrics(SM_CXSCREEN) - w) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - h) / 2;
  hwnd_ = CreateWindowExW(exStyle, kFormClass, Widen(def.title).c_str(), style,
                          x, y, w, h, nullptr, nullptr, Instance(), this);
  if (!hwnd_) return;
  OpenForms().push_back(hwnd_);

  bigIcon_ = IconFromIcoBytes(def.icon, def.iconSize, GetSystemMetrics(SM_CXICON));
  smallIcon_ = IconFromIcoBytes(def.icon, def.iconSize, GetSystemMetrics(SM_CXSMICON));
  if (bigIcon_)
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_));
  if (smallIcon_)
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  CreateControls();
}

void Win32Form::CreateControls() {
  HFONT dialogFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  const double tppY = TwipsPerPixel(LOGPIXELSY);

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
  for (const ControlDef* c : order) {
    const int x = PxX(c->left), y = PxY(c->top);
    const int w = PxX(c->width), h = PxY(c->height);
    const std::wstring text = Widen(c->text ? c->text : "");
    HWND child = nullptr;
    int id = nextId++;
    switch (c->kind) {
      case ControlKind::Picture:
        // Sizes itself to its icon.
        child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_ICON,
                                x, y, 0, 0, hwnd_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                Instance(), nullptr);
        if (child && bigIcon_)
          SendMessageW(child, STM_SETICON, reinterpret_cast<WPARAM>(bigIcon_), 0);
        break;
      case ControlKind::Label:
        // SS_LEFT wraps words inside the fixed box.
        child = CreateWindowExW(0, L"STATIC", text.c_str(),
                                WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, x, y,
                                w, h, hwnd_,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                Instance(), nullptr);
        break;
      case ControlKind::CommandButton: {
        if (c->isDefault) id = IDOK;
        else if (c->isCancel) id = IDCANCEL;
        DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_NOTIFY |
                      (c->isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        child = CreateWindowExW(0, L"BUTTON", text.c_str(), style, x, y, w, h,
                                hwnd_,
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
    HFONT font = dialogFont;
    if (c->font) {
      const int height = -static_cast<int>(std::lround(c->font->points * 1440.0 / tppY / 72.0));
      font = CreateFontW(height, 0, 0, 0, c->font->weight, c->font->italic,
                         c->font->underline, c->font->strikethrough,
                         static_cast<DWORD>(c->font->charset), OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_SWISS, Widen(c->font->face).c_str());
      if (font) fonts_.push_back(font);
      else font = dialogFont;
    }
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    children_.push_back({child, c, id});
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
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
  const HWND focus = GetFocus();
  if (!focus || !IsChild(hwnd_, focus)) SetFocus(lastFocus_ ? lastFocus_ : firstFocus_);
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
  // The lines, in definition order, so the later one lies on top.
  for (std::size_t i = 0; i < def_.controlCount; ++i) {
    const ControlDef& c = def_.controls[i];
    if (c.kind != ControlKind::Line) continue;
    const COLORREF colour =
        c.colour == kDefaultColour ? GetSysColor(COLOR_BTNTEXT) : c.colour;
    const int x1 = PxX(c.left), y1 = PxY(c.top), x2 = PxX(c.width), y2 = PxY(c.height);
    const int width = std::max(1, c.lineWidthPx);
    if (y1 == y2 || x1 == x2) {
      // A straight line, wider than one pixel, grows down (or right) from
      // its position, as GDI draws wide horizontal lines of a form.
      RECT r = y1 == y2 ? RECT{std::min(x1, x2), y1, std::max(x1, x2), y1 + width}
                        : RECT{x1, std::min(y1, y2), x1 + width, std::max(y1, y2)};
      HBRUSH brush = CreateSolidBrush(colour);
      FillRect(dc, &r, brush);
      DeleteObject(brush);
    } else {
      HPEN pen = CreatePen(PS_SOLID, width, colour);
      HGDIOBJ old = SelectObject(dc, pen);
      MoveToEx(dc, x1, y1, nullptr);
      LineTo(dc, x2, y2);
      SelectObject(dc, old);
      DeleteObject(pen);
    }
  }
}

void Win32Form::ReleaseAll() {
  auto& open = OpenForms();
  open.erase(std::remove(open.begin(), open.end(), hwnd_), open.end());
  for (HFONT f : fonts_) DeleteObject(f);
  fonts_.clear();
  if (bigIcon_) DestroyIcon(bigIcon_);
  if (smallIcon_) DestroyIcon(smallIcon_);
  bigIcon_ = smallIcon_ = nullptr;
  children_.clear();
  hwnd_ = nullptr;
}

LRESULT CALLBACK Win32Form::Proc(HWND hwnd, UINT msg, WPARAM wParam,
                                 LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* form = static_cast<Win32Form*>(cs->lpCreateParams);
    form->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* self = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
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
    case DM_GETDEFID:
      return currentDefault_ ? MAKELRESULT(currentDefault_, DC_HASDEFID) : 0;
    case WM_CLOSE:
      // The frame's close box acts as the cancel button.
      if (!cancelName_.empty()) events_.Click(cancelName_);
      else DestroyWindow(hwnd_);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        const HWND focus = GetFocus();
        if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
      } else {
        SetFocus(lastFocus_ ? lastFocus_ : firstFocus_);
      }
      return 0;
    case WM_CTLCOLORSTATIC: {
      const Child* c = ByHwnd(reinterpret_cast<HWND>(lParam));
      HDC dc = reinterpret_cast<HDC>(wParam);
      const COLORREF text = c && c->def->colour != kDefaultColour
                                ? c->def->colour
                                : GetSysColor(COLOR_BTNTEXT);
      SetTextColor(dc, text);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd_, &ps);
      Paint(dc);
      EndPaint(hwnd_, &ps);
      return 0;
    }
    default:
      return DefWindowProcW(hwnd_, msg, wParam, lParam);
  }
}

}  // namespace

HICON IconFromIcoBytes(const unsigned char* bytes, std::size_t size, int px) {
  if (!bytes || size < 6 || U16(bytes) != 0 || U16(bytes + 2) != 1) return nullptr;
  const std::size_t count = U16(bytes + 4);
  if (6 + count * 16 > size) return nullptr;
  const unsigned char* best = nullptr;
  int bestDistance = 0, bestBits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* e = bytes + 6 + i * 16;
    const int width = e[0] ? e[0] : 256;
    const int bits = U16(e + 6) ? U16(e + 6) : (e[2] ? 4 : 8);
    const std::uint32_t len = U32(e + 8), off = U32(e + 12);
    if (off > size || len > size - off || len < 40) continue;
    const int distance = std::abs(width - px);
    if (!best || distance < bestDistance ||
        (distance == bestDistance && bits > bestBits)) {
      best = e;
      bestDistance = distance;
      bestBits = bits;
    }
  }
  if (!best) return nullptr;
  auto* image = const_cast<unsigned char*>(bytes + U32(best + 12));
  return CreateIconFromResourceEx(image, U32(best + 8), TRUE, 0x00030000, px, px,
                                  LR_DEFAULTCOLOR);
}

std::unique_ptr<Form> Win32FormFactory::Load(const FormDef& def,
                                             FormEvents& events) {
  auto form = std::make_unique<Win32Form>(def, events);
  if (!form->IsOpen()) return nullptr;
  return form;
}

bool FormDialogMessage(MSG& msg) {
  // A copy: handling the key may close the form.
  const std::vector<HWND> open = OpenForms();
  for (HWND form : open) {
    if (msg.hwnd == form || IsChild(form, msg.hwnd))
      return IsDialogMessageW(form, &msg) != FALSE;
  }
  return false;
}

}  // namespace tarmolin::win32
