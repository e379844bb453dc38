// How many GDI and USER objects this process holds.
#pragma once

#include "platform/win32/win32_sys.h"

namespace tarmolin::win32::test {

struct GuiCounts {
  long gdi = 0;
  long user = 0;
};

// GetGuiResources where the system has it. Wine only stubs it; there every
// handle slot is probed: a handle with a zero high word names whatever
// object sits in that slot, so the live objects can be counted one by one.
GuiCounts CountGuiObjects();

}  // namespace tarmolin::win32::test
