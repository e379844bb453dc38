// One system's side of the program, made in one piece: its runtime
// services, the hidden main window, the notification area and the factory
// of fixed windows, its event loop, and the requests from outside to end
// (signals, the session's end). Each backend has one factory, MakeBackend;
// the entry point wires the program's own windows to what it gives.
#pragma once

#include <memory>

#include "platform/platform.h"
#include "platform/window_def.h"

namespace tarmolin {

class Backend {
 public:
  virtual ~Backend() = default;
  virtual Platform& platform() = 0;
  virtual MainWindow& window() = 0;
  virtual NotifyArea& tray() = 0;
  virtual FormFactory& forms() = 0;
  // Points every event at the program: the window's timer and tray
  // messages, the tray host (re)appearing, and a request to end, which runs
  // the same shutdown as closing the window.
  virtual void Connect(MainWindowEvents& events) = 0;
  // Runs the event loop until the process ends; the exit status.
  virtual int Run() = 0;
};

// This system's backend with its main window made from `frmMain`, or null
// when the program cannot start here (said on the diagnostic output).
std::unique_ptr<Backend> MakeBackend(int& argc, char** argv, const MainWindowDef& frmMain);

}  // namespace tarmolin
