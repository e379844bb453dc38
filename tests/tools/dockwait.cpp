// Starts a tray program and reports how long it took until its icon was
// docked in the XEmbed tray (a window appeared inside trayer's panel).
// Usage: dockwait PROGRAM [ARGS...]; prints "<pid> <milliseconds>" once the
// icon is docked, then waits for the program and exits with its status.
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

double NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

Window FindNamed(Display* d, Window w, const char* name) {
  char* wn = nullptr;
  if (XFetchName(d, w, &wn) && wn) {
    const bool match = std::strcmp(wn, name) == 0;
    XFree(wn);
    if (match) return w;
  }
  Window root, parent, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) found = FindNamed(d, kids[i], name);
    if (kids) XFree(kids);
  }
  return found;
}

// Docked icons sit one level below the panel's own child windows.
unsigned Grandchildren(Display* d, Window panel) {
  Window root, parent, *kids = nullptr;
  unsigned n = 0, total = 0;
  if (!XQueryTree(d, panel, &root, &parent, &kids, &n)) return 0;
  for (unsigned i = 0; i < n; ++i) {
    Window r2, p2, *k2 = nullptr;
    unsigned n2 = 0;
    if (XQueryTree(d, kids[i], &r2, &p2, &k2, &n2)) {
      total += n2;
      if (k2) XFree(k2);
    }
  }
  if (kids) XFree(kids);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 2;
  Window panel = 0;
  for (int i = 0; i < 100 && !panel; ++i) {  // the tray may still be starting
    panel = FindNamed(d, DefaultRootWindow(d), "panel");
    if (!panel) usleep(50000);
  }
  if (!panel) {
    std::fprintf(stderr, "dockwait: no tray panel\n");
    return 2;
  }
  const unsigned before = Grandchildren(d, panel);
  const double start = NowMs();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  while (NowMs() - start < 10000) {
    if (Grandchildren(d, panel) > before) {
      std::printf("%d %.1f\n", static_cast<int>(pid), NowMs() - start);
      std::fflush(stdout);
      XCloseDisplay(d);
      int status = 0;
      if (waitpid(pid, &status, 0) != pid) return 2;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    usleep(500);
  }
  kill(pid, SIGKILL);
  std::fprintf(stderr, "dockwait: not docked within 10 s\n");
  return 1;
}
