#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace tarmolin {

namespace {

std::string Errno() { return std::strerror(errno); }

bool IsPrivateDir(const std::string& dir, std::string* why) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    if (why) *why = dir + ": " + Errno();
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (why) *why = dir + ": not a folder";
    return false;
  }
  if (st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
    if (why) *why = dir + ": not a private folder of this user";
    return false;
  }
  return true;
}

std::string StripSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

}  // namespace

bool PosixFiles::Delete(const std::string& path) {
  // unlink removes a link itself, never what it points to.
  return unlink(path.c_str()) == 0;
}

bool PosixFiles::ReadAll(const std::string& path,
                         std::vector<std::uint8_t>& out, std::string* error) {
  out.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = Errno();
    return false;
  }
  std::uint8_t buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = Errno();
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
    // The head is tiny; refuse to slurp something huge by mistake.
    if (out.size() > (1u << 20)) {
      if (error) *error = "file too large";
      close(fd);
      return false;
    }
  }
  close(fd);
  return true;
}

bool PosixFiles::WriteNew(const std::string& path,
                          std::span<const std::uint8_t> bytes,
                          std::string* error) {
  // O_EXCL with O_NOFOLLOW: a link or any file planted at the name is
  // refused, never followed.
  const int fd = open(path.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
  if (fd < 0) {
    if (error) *error = Errno();
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = n < 0 ? Errno() : "short write";
      close(fd);
      unlink(path.c_str());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0) {
    if (error) *error = Errno();
    unlink(path.c_str());
    return false;
  }
  return true;
}

bool EnsurePrivateDirectory(const std::string& dir, std::string* error) {
  const std::string d = StripSlash(dir);
  if (mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = d + ": " + Errno();
    return false;
  }
  return IsPrivateDir(d, error);
}

std::string PrivateTempDirectory() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
    const std::string dir = StripSlash(xdg);
    if (IsPrivateDir(dir, nullptr)) return dir + "/";
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = StripSlash(tmp && *tmp == '/' ? tmp : "/tmp");
  const std::string own =
      base + "/tarmolin-" + std::to_string(static_cast<long>(geteuid()));
  if (EnsurePrivateDirectory(own, nullptr)) return own + "/";
  // Someone else holds that name: take a fresh folder with a random name.
  std::string tmpl = base + "/tarmolin-XXXXXX";
  if (mkdtemp(tmpl.data()) != nullptr) return tmpl + "/";
  return {};
}

}  // namespace tarmolin
