// platform/posix/: the signals that ask the program to end (SIGTERM, SIGINT,
// SIGHUP), turned into something an event loop can wait for.
#pragma once

#include <initializer_list>

namespace tarmolin {

// The handlers are installed at once and need no descriptor, so a signal is
// never lost, even when the process starts with no descriptor to spare: it
// is remembered in a flag until Take(). The wake-up pipe, which lets an
// event loop sleep until a signal comes, is opened when descriptors allow
// (OpenWakeup, again later if it fails); until then the loop polls Take().
// One instance per process.
class ShutdownSignals {
 public:
  explicit ShutdownSignals(std::initializer_list<int> which);
  ~ShutdownSignals();
  ShutdownSignals(const ShutdownSignals&) = delete;
  ShutdownSignals& operator=(const ShutdownSignals&) = delete;

  // Opens the wake-up pipe if it is not open yet; true when it is open.
  bool OpenWakeup();
  // The descriptor that becomes readable when a signal arrives; -1 until
  // OpenWakeup succeeds.
  int WakeupFd() const { return readFd_; }
  // True once for the signals caught since the last call; empties the pipe.
  bool Take();

 private:
  int readFd_ = -1;
};

}  // namespace tarmolin
