// about/: the About window. Its definition (controls, texts, fonts, tab
// order) is data in the form vocabulary of platform/window_def.h, which a
// backend's FormFactory builds a real window from; FrmAbout answers the
// window's two buttons through FormEvents. Calls go down only: this code
// calls platform/, and the backends call back through FormEvents.
#pragma once

#include <memory>
#include <string_view>

#include "platform/platform.h"
#include "platform/window_def.h"

namespace tarmolin {

const FormDef& AboutFormDef();

// No public home page yet: an address under a reserved example domain.
inline constexpr const char* kHomePage = "https://tarmolin.example.com/";

class FrmAbout final : public FormEvents {
 public:
  FrmAbout(FormFactory& forms, Platform& platform, Handle mainWindow);
  // Loads the window afresh if it is not open, then shows it.
  void Show();
  bool IsOpen() const { return form_ && form_->IsOpen(); }
  void Click(std::string_view name) override;
  Form* Window() const { return form_.get(); }

 private:
  FormFactory& forms_;
  Platform& platform_;
  Handle mainWindow_;
  std::unique_ptr<Form> form_;
};

}  // namespace tarmolin
