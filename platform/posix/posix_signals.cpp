#include "platform/posix/posix_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tarmolin {

namespace {

volatile sig_atomic_t g_caught = 0;
// The pipe's writing end, or -1; read inside the handler.
std::atomic<int> g_writeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void OnSignal(int) {
  const int saved = errno;
  g_caught = 1;
  const int fd = g_writeFd.load();
  // Non-blocking: a full pipe already says that a signal came.
  if (fd >= 0) (void)!write(fd, "", 1);
  errno = saved;
}

}  // namespace

ShutdownSignals::ShutdownSignals(std::initializer_list<int> which) {
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : which) sigaction(sig, &sa, nullptr);
}

ShutdownSignals::~ShutdownSignals() {
  const int w = g_writeFd.exchange(-1);
  if (w >= 0) close(w);
  if (readFd_ >= 0) close(readFd_);
}

bool ShutdownSignals::OpenWakeup() {
  if (readFd_ >= 0) return true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  readFd_ = fds[0];
  g_writeFd.store(fds[1]);
  // A signal caught before the pipe existed wakes the loop too.
  if (g_caught) (void)!write(fds[1], "", 1);
  return true;
}

bool ShutdownSignals::Take() {
  // The flag is taken before and after emptying the pipe: a signal between
  // the two is not lost, and one after them leaves a byte that wakes the
  // loop again.
  bool caught = g_caught != 0;
  g_caught = 0;
  if (readFd_ >= 0) {
    char buf[64];
    while (read(readFd_, buf, sizeof buf) > 0) {
    }
  }
  if (g_caught) caught = true;
  g_caught = 0;
  return caught;
}

}  // namespace tarmolin
