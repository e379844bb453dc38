// A private folder of its own under /tmp, removed with everything in it
// (read-only parts too) when it goes. Without test-framework checks, so
// that the benchmarks and picture tools can use it as the tests do.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace tarmolin::test {

class TempDir {
 public:
  // path() is "" when the folder could not be made.
  explicit TempDir(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~TempDir() { Remove(); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }

  // Removes the folder now; true if it is gone (or never was).
  bool Remove() {
    if (path_.empty()) return true;
    const std::string cmd = "chmod -R u+rwx '" + path_ + "'; rm -rf '" + path_ + "'";
    path_.clear();
    return std::system(cmd.c_str()) == 0;
  }

 private:
  std::string path_;
};

}  // namespace tarmolin::test
