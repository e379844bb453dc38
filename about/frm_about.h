// The About window: its two buttons and the rule that only one exists.
#pragma once

#include <memory>
#include <string_view>

#include "about/frm_about_def.h"
#include "platform/platform.h"

namespace tarmolin {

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
