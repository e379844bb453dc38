// File operations and the private temporary folder on POSIX systems.
#pragma once

#include <string>

#include "platform/platform.h"

namespace tarmolin {

class PosixFiles final : public FileSystem {
 public:
  bool Delete(const std::string& path) override;
  bool ReadAll(const std::string& path, std::vector<std::uint8_t>& out,
               std::string* error) override;
  bool WriteNew(const std::string& path, std::span<const std::uint8_t> bytes,
                std::string* error) override;
};

// Where the icon file lives: $XDG_RUNTIME_DIR when it is the user's own
// 0700 folder, else a 0700 folder of our own under $TMPDIR (or /tmp).
// Returns "" when neither can be had.
std::string PrivateTempDirectory();
// True when `dir` is a real folder (not a link) owned by this user with no
// access for others; recreates it with mode 0700 when it is missing.
bool EnsurePrivateDirectory(const std::string& dir, std::string* error);

}  // namespace tarmolin
