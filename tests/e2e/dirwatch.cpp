// Test helper: prints what happens to the files of one folder, one line per
// event ("CREATE name", "DELETE name", ...), so a test can see a file that
// lives for only a moment. Prints "READY" once watching; runs until killed.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dirwatch FOLDER\n");
    return 2;
  }
  const int fd = inotify_init1(IN_CLOEXEC);
  constexpr unsigned kMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE |
                             IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB;
  if (fd < 0 || inotify_add_watch(fd, argv[1], kMask) < 0) {
    std::fprintf(stderr, "dirwatch: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::printf("READY\n");
  alignas(inotify_event) char buf[8192];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 1;
    for (ssize_t off = 0; off < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(buf + off);
      const char* name = e->len ? e->name : ".";
      const char* what = (e->mask & IN_CREATE)       ? "CREATE"
                         : (e->mask & IN_DELETE)     ? "DELETE"
                         : (e->mask & IN_CLOSE_WRITE) ? "WRITTEN"
                         : (e->mask & IN_MOVED_FROM) ? "MOVED_FROM"
                         : (e->mask & IN_MOVED_TO)   ? "MOVED_TO"
                         : (e->mask & IN_ATTRIB)     ? "ATTRIB"
                                                     : "OTHER";
      std::printf("%s%s %s\n", what, (e->mask & IN_ISDIR) ? "_DIR" : "", name);
      off += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}
