// platform/posix/: file operations and the private temporary folder on
// POSIX systems, for the Qt backend. Knows nothing of windows or the tray.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace tarmolin {

// Files directly inside a private folder (the icon file) are only ever
// reached through a descriptor of that folder, opened without following a
// link and checked with fstat, so a folder swapped after the check is never
// written, read or deleted in. Other files (the icon head) are read by path.
class PosixFiles final : public FileSystem {
 public:
  PosixFiles() = default;
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;
  ~PosixFiles() override;

  // Checks the private folder `dir` (making it, mode 0700, when it is
  // missing) and keeps it open: until the next call, names directly inside
  // it go through this descriptor. False, with the reason, when it is not
  // a private folder of this user.
  bool UseFolder(const std::string& dir, std::string* error);

  bool Delete(const std::string& path) override;
  // Never blocks (a FIFO or device fails at once) and takes only a regular
  // file.
  bool ReadAll(const std::string& path, std::vector<std::uint8_t>& out,
               std::string* error) override;
  bool WriteNew(const std::string& path, std::span<const std::uint8_t> bytes,
                std::string* error) override;
  FileFault ReadFault() const override { return readFault_; }
  // Why the latest UseFolder that failed did so.
  FileFault FolderFault() const { return folderFault_; }

 private:
  // A descriptor of the checked folder that holds `path` (the kept one, or
  // one opened and checked for this call, then *owned is set) and the
  // file's name in it; -1 with the reason on failure.
  int FolderOf(const std::string& path, std::string* name, bool* owned,
               std::string* error) const;

  int dirFd_ = -1;
  std::string dir_;  // without a trailing separator
  FileFault readFault_ = FileFault::Missing;
  FileFault folderFault_ = FileFault::Missing;
};

// Where the icon file lives: $XDG_RUNTIME_DIR when it is the user's own
// 0700 folder, else a 0700 folder of our own under $TMPDIR (or /tmp), else
// a fresh folder made for this run only.
struct TempFolderChoice {
  std::string dir;                   // ends in '/'; "" when none can be had
  std::vector<std::string> refused;  // one line per folder passed over, why
  bool madeForThisRun = false;       // remove it when the program ends
  // When dir is "": why. shortOf names what failed when the process or the
  // system ran out of descriptors or memory, which refuses no folder: ask
  // again later.
  FileFault fault = FileFault::Missing;
  std::string shortOf;
};
TempFolderChoice ChoosePrivateTempDirectory();

// Makes exit() remove `dir` (when empty), and the files WriteNew made and
// Delete has not removed yet: an exit that skips the program's own shut-down
// (the toolkit's, when the display goes away) leaves nothing behind. ""
// forgets the folder.
void RemoveFolderAtExit(const std::string& dir);

// True when `dir` is a real folder (not a link, no "." or ".." in its name)
// owned by this user with no access for others; makes it, mode 0700, when
// it is missing.
bool EnsurePrivateDirectory(const std::string& dir, std::string* error);

}  // namespace tarmolin
