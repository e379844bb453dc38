/* Preloaded by the soak test into the sanitizer build's program: twice a
 * second it writes the bytes the program's heap holds live, as
 * AddressSanitizer's allocator counts them (memory freed and held back in
 * its quarantine is not counted), to the file $TARMOLIN_HEAPSTAT. Under the
 * sanitizer the process's own memory figures say little: the quarantine
 * keeps freed memory on purpose. */
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* AddressSanitizer's runtime has it; GCC ships no header that declares it. */
size_t __sanitizer_get_current_allocated_bytes(void);

static const char* g_out;

static void* Report(void* unused) {
  (void)unused;
  char tmp[4096];
  snprintf(tmp, sizeof tmp, "%s.tmp", g_out);
  for (;;) {
    char line[32];
    const int n = snprintf(line, sizeof line, "%zu\n", __sanitizer_get_current_allocated_bytes());
    const int fd = open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      if (write(fd, line, (size_t)n) == n && close(fd) == 0) rename(tmp, g_out);
      else close(fd);
    }
    usleep(500 * 1000);
  }
  return NULL;
}

__attribute__((constructor)) static void Start(void) {
  g_out = getenv("TARMOLIN_HEAPSTAT");
  if (!g_out || !*g_out) return;
  pthread_t t;
  if (pthread_create(&t, NULL, Report, NULL) == 0) pthread_detach(t);
}
