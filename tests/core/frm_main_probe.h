// What tests and benchmarks read of FrmMain's state, which the program
// itself never needs from outside: the one friend of FrmMain.
#pragma once

#include <cstdint>
#include <string>

#include "tray/frm_main.h"

namespace tarmolin {

struct FrmMainProbe {
  static const std::string& Tag(const FrmMain& f) { return f.tag_; }
  static const std::string& TmpPath(const FrmMain& f) { return f.tmpPath_; }
  static const TrayData& TrayRecord(const FrmMain& f) { return f.trayData_; }
  static bool Busy(const FrmMain& f) { return f.busy_; }
  static std::int32_t LastTrayMsg(const FrmMain& f) { return f.trayMsg_; }
};

}  // namespace tarmolin
