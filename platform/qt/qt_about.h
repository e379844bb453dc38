// Builds fixed windows (the About window) as Qt widgets from their
// definitions.
#pragma once

#include "platform/platform.h"

namespace tarmolin::qt {

class QtFormFactory final : public FormFactory {
 public:
  std::unique_ptr<Form> Load(const FormDef& def, FormEvents& events) override;
};

}  // namespace tarmolin::qt
