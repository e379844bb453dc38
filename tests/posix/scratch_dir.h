// A private folder of a test's own under /tmp, removed with everything in
// it (read-only parts too) when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace tarmolin::test {

class ScratchDir {
 public:
  explicit ScratchDir(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(tmpl.data())) path_ = tmpl;
    EXPECT_FALSE(path_.empty()) << "mkdtemp " << tmpl;
  }
  ~ScratchDir() {
    if (path_.empty()) return;
    const std::string cmd = "chmod -R u+rwx '" + path_ + "'; rm -rf '" + path_ + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A whole file as bytes; "" when it cannot be read.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tarmolin::test
