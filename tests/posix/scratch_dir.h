// A private folder of a test's own under /tmp, removed with everything in
// it (read-only parts too) when the test ends.
#pragma once

#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_dir.h"

namespace tarmolin::test {

// The test fails if the folder cannot be made or removed.
class ScratchDir : public TempDir {
 public:
  explicit ScratchDir(const char* prefix) : TempDir(prefix) {
    EXPECT_FALSE(path().empty()) << "mkdtemp /tmp/" << prefix << "-XXXXXX";
  }
  ~ScratchDir() { EXPECT_TRUE(Remove()) << "cannot remove the scratch folder"; }
};

// A whole file as bytes; "" when it cannot be read.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tarmolin::test
