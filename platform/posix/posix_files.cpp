#include "platform/posix/posix_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace tarmolin {

namespace {

std::string Errno() { return std::strerror(errno); }

std::string StripSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// "." and ".." would let the kernel follow a link that O_NOFOLLOW, which
// guards only the last name, never sees: "/some/link/.".
bool HasDotComponent(const std::string& path) {
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

// A system error as the user is told it: nothing there, or the system would
// not open it. What is there but will not do is decided by the checks.
FileFault FaultOf(int err) {
  return err == ENOENT ? FileFault::Missing : FileFault::CannotOpen;
}

// Errors that say nothing about the folder, only that the process or the
// system is short of something for now.
bool ShortOfResources(int err) {
  return err == EMFILE || err == ENFILE || err == ENOMEM;
}

// Why a folder could not be used: the line to log, the kind, and the
// system's error number (0 when the folder itself was refused).
struct DirFailure {
  std::string why;
  FileFault fault = FileFault::Missing;
  int err = 0;
};

// Opens `dir` as a folder without following a link at its last name and
// checks what was opened: a folder of this user that no one else may enter.
int OpenPrivateDir(const std::string& dir, DirFailure* failure) {
  auto fail = [&](const std::string& reason, FileFault fault, int err) {
    if (failure) *failure = {dir + ": " + reason, fault, err};
    return -1;
  };
  auto refuse = [&](const std::string& reason) {
    return fail(reason, FileFault::Bad, 0);
  };
  if (dir.empty() || dir[0] != '/') return refuse("not an absolute path");
  if (HasDotComponent(dir)) return refuse("\".\" or \"..\" in the path");
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    struct stat l {};
    // O_NOFOLLOW with O_DIRECTORY fails on a link with ELOOP or ENOTDIR.
    if ((err == ELOOP || err == ENOTDIR) && lstat(dir.c_str(), &l) == 0 &&
        S_ISLNK(l.st_mode))
      return refuse("a link, not a folder");
    if (err == ENOTDIR) return refuse("not a folder");
    return fail(std::strerror(err), FaultOf(err), err);
  }
  struct stat st {};
  std::string reason;
  if (fstat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    return fail(std::strerror(err), FaultOf(err), err);
  }
  if (!S_ISDIR(st.st_mode)) reason = "not a folder";
  else if (st.st_uid != geteuid())
    reason = "owned by user " + std::to_string(static_cast<long>(st.st_uid));
  else if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    reason = std::string("mode ") + mode + " lets others in";
  }
  if (!reason.empty()) {
    close(fd);
    return refuse(reason);
  }
  return fd;
}

int MakeAndOpenPrivateDir(const std::string& dir, DirFailure* failure) {
  const std::string d = StripSlash(dir);
  if (!HasDotComponent(d) && mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) {
    const int err = errno;
    if (failure) *failure = {d + ": " + std::strerror(err), FaultOf(err), err};
    return -1;
  }
  return OpenPrivateDir(d, failure);
}

// Splits "folder/name" into the folder (no trailing separator) and name.
bool SplitPath(const std::string& path, std::string* dir, std::string* name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return false;
  *dir = slash == 0 ? "/" : path.substr(0, slash);
  *name = path.substr(slash + 1);
  return !name->empty() && *name != "." && *name != "..";
}

bool ReadFd(int fd, std::vector<std::uint8_t>& out, std::string* error,
            FileFault* fault) {
  *fault = FileFault::CannotOpen;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    if (error) *error = Errno();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    if (error) *error = "not a regular file";
    *fault = FileFault::Bad;
    return false;
  }
  std::uint8_t buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = Errno();
      return false;
    }
    if (n == 0) return true;
    out.insert(out.end(), buf, buf + n);
    // The head is tiny; refuse to slurp something huge by mistake.
    if (out.size() > (1u << 20)) {
      if (error) *error = "file too large";
      *fault = FileFault::Bad;
      return false;
    }
  }
}

// What must not outlive the process: icon files made and not yet deleted,
// and a folder made for this run. Never destroyed, so that it is still
// there when exit() runs the handler, whatever else is being torn down.
struct Leftovers {
  std::set<std::string> files;
  std::string folder;
};

void RemoveLeftovers();

Leftovers& TheLeftovers() {
  static Leftovers* const left = [] {
    std::atexit(RemoveLeftovers);
    return new Leftovers;
  }();
  return *left;
}

// Runs on every exit() (also the one a toolkit makes when the display
// goes away); a normal end has removed everything already.
void RemoveLeftovers() {
  Leftovers& left = TheLeftovers();
  for (const std::string& f : left.files) unlink(f.c_str());
  left.files.clear();
  if (!left.folder.empty()) rmdir(left.folder.c_str());
  left.folder.clear();
}

}  // namespace

void RemoveFolderAtExit(const std::string& dir) {
  TheLeftovers().folder = StripSlash(dir);
}

PosixFiles::~PosixFiles() {
  if (dirFd_ >= 0) close(dirFd_);
}

bool PosixFiles::UseFolder(const std::string& dir, std::string* error) {
  // The old descriptor goes first: short of descriptors, the check must
  // not need one more than the program already holds.
  if (dirFd_ >= 0) close(dirFd_);
  dirFd_ = -1;
  DirFailure failure;
  const int fd = MakeAndOpenPrivateDir(dir, &failure);
  if (fd < 0) {
    if (error) *error = failure.why;
    folderFault_ = failure.fault;
  }
  dirFd_ = fd;
  dir_ = fd >= 0 ? StripSlash(dir) : std::string();
  return fd >= 0;
}

int PosixFiles::FolderOf(const std::string& path, std::string* name,
                         bool* owned, std::string* error) const {
  std::string dir;
  *owned = false;
  if (!SplitPath(path, &dir, name)) {
    if (error) *error = path + ": not a file name";
    return -1;
  }
  if (dirFd_ >= 0 && dir == dir_) return dirFd_;
  *owned = true;
  DirFailure failure;
  const int fd = OpenPrivateDir(dir, &failure);
  if (fd < 0 && error) *error = failure.why;
  return fd;
}

bool PosixFiles::Delete(const std::string& path) {
  std::string name;
  bool owned = false;
  const int dir = FolderOf(path, &name, &owned, nullptr);
  if (dir < 0) return false;
  // unlinkat removes a link itself, never what it points to.
  const bool ok = unlinkat(dir, name.c_str(), 0) == 0;
  const bool gone = ok || errno == ENOENT;
  if (owned) close(dir);
  if (gone) TheLeftovers().files.erase(path);
  return ok;
}

bool PosixFiles::ReadAll(const std::string& path,
                         std::vector<std::uint8_t>& out, std::string* error) {
  out.clear();
  std::string dir, name;
  int fd;
  if (dirFd_ >= 0 && SplitPath(path, &dir, &name) && dir == dir_) {
    fd = openat(dirFd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  } else {
    // The icon head beside the program: a link to it is followed (it is
    // only read, from the program's own folder); a FIFO or device must not
    // block the tick, so open without waiting and take only a plain file.
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) {
    const int err = errno;
    if (error) *error = std::strerror(err);
    // A name that ends in a link where no link may be is a bad file.
    readFault_ = err == ELOOP ? FileFault::Bad : FaultOf(err);
    return false;
  }
  const bool ok = ReadFd(fd, out, error, &readFault_);
  close(fd);
  if (!ok) out.clear();
  return ok;
}

bool PosixFiles::WriteNew(const std::string& path,
                          std::span<const std::uint8_t> bytes,
                          std::string* error) {
  std::string name;
  bool owned = false;
  const int dir = FolderOf(path, &name, &owned, error);
  if (dir < 0) return false;
  // O_EXCL with O_NOFOLLOW: a link or any file planted at the name is
  // refused, never followed.
  const int fd = openat(dir, name.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  if (!ok && error) *error = Errno();
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error) *error = n < 0 ? Errno() : "short write";
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && close(fd) != 0 && ok) {
    if (error) *error = Errno();
    ok = false;
  }
  if (!ok && fd >= 0) unlinkat(dir, name.c_str(), 0);
  if (owned) close(dir);
  if (ok) TheLeftovers().files.insert(path);
  return ok;
}

bool EnsurePrivateDirectory(const std::string& dir, std::string* error) {
  DirFailure failure;
  const int fd = MakeAndOpenPrivateDir(dir, &failure);
  if (fd < 0) {
    if (error) *error = failure.why;
    return false;
  }
  close(fd);
  return true;
}

TempFolderChoice ChoosePrivateTempDirectory() {
  TempFolderChoice choice;
  DirFailure failure;
  // Out of descriptors or memory, a folder cannot be judged: nothing is
  // chosen and nothing refused, and the caller asks again later.
  auto shortOf = [&] {
    choice.fault = FileFault::CannotOpen;
    choice.shortOf = failure.why;
    return choice;
  };
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
    const std::string dir = StripSlash(xdg);
    const int fd = OpenPrivateDir(dir, &failure);
    if (fd >= 0) {
      close(fd);
      choice.dir = dir + "/";
      return choice;
    }
    if (ShortOfResources(failure.err)) return shortOf();
    choice.refused.push_back("XDG_RUNTIME_DIR " + failure.why);
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = StripSlash(tmp && *tmp == '/' ? tmp : "/tmp");
  const std::string own =
      base + "/tarmolin-" + std::to_string(static_cast<long>(geteuid()));
  const int fd = MakeAndOpenPrivateDir(own, &failure);
  if (fd >= 0) {
    close(fd);
    choice.dir = own + "/";
    return choice;
  }
  if (ShortOfResources(failure.err)) return shortOf();
  choice.refused.push_back(failure.why);
  // Someone else holds that name: take a fresh folder with a random name,
  // for this run only.
  std::string tmpl = base + "/tarmolin-XXXXXX";
  if (mkdtemp(tmpl.data()) != nullptr) {
    choice.dir = tmpl + "/";
    choice.madeForThisRun = true;
  } else {
    const int err = errno;
    choice.refused.push_back(tmpl + ": " + std::strerror(err));
    choice.fault = FaultOf(err);
  }
  return choice;
}

}  // namespace tarmolin
