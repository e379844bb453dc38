// Windows built from form definitions (the About window).
#pragma once

#include "platform/win32/win32_sys.h"
// (the Windows headers first: see win32_sys.h)
#include "platform/platform.h"
#include "platform/win32/win32_scoped.h"

namespace tarmolin::win32 {

inline constexpr const wchar_t* kFormClass = L"TarmolinForm";

class Win32FormFactory final : public FormFactory {
 public:
  std::unique_ptr<Form> Load(const FormDef& def, FormEvents& events) override;
};

// True while the system runs a high-contrast scheme: then text takes the
// scheme's colours, never a colour fixed in a definition.
bool HighContrast();
// True when text of one colour stands out on the other (their brightness
// differs by at least 96 of 255).
bool Readable(COLORREF text, COLORREF face);

}  // namespace tarmolin::win32
