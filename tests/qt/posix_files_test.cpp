// The icon file's folder and creation on Linux: links and foreign files at
// the name are never followed.
#include "platform/posix/posix_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace tarmolin {
namespace {

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tarmolin-files-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    const std::string cmd = "chmod -R u+rwx '" + dir_ + "'; rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static std::string Slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string dir_;
  PosixFiles files_;
};

TEST_F(TempDir, PlantedLinkIsNeverWrittenThroughNorItsTargetDeleted) {
  const std::string target = dir_ + "/victim", name = dir_ + "/trm.ico";
  std::ofstream(target) << "precious";
  ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
  const std::uint8_t bytes[] = {1, 2, 3};
  std::string error;
  EXPECT_FALSE(files_.WriteNew(name, bytes, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Slurp(target), "precious");
  // Deleting the name removes the link only; then a real file can be made.
  EXPECT_TRUE(files_.Delete(name));
  EXPECT_EQ(Slurp(target), "precious");
  EXPECT_TRUE(files_.WriteNew(name, bytes, &error)) << error;
  EXPECT_EQ(Slurp(name), std::string("\1\2\3"));
  struct stat st {};
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TempDir, ExistingFileIsNotOverwrittenAndReadOnlyFolderFailsCleanly) {
  const std::string name = dir_ + "/trm.ico";
  std::ofstream(name) << "old";
  const std::uint8_t bytes[] = {9};
  EXPECT_FALSE(files_.WriteNew(name, bytes, nullptr));
  EXPECT_EQ(Slurp(name), "old");
  ASSERT_TRUE(files_.Delete(name));
  EXPECT_FALSE(files_.Delete(name));  // already gone
  if (geteuid() != 0) {  // root writes anywhere
    ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
    EXPECT_FALSE(files_.WriteNew(name, bytes, nullptr));
    EXPECT_NE(access(name.c_str(), F_OK), 0);
  }
}

TEST_F(TempDir, PrivateFolderChoiceAndChecks) {
  const std::string priv = dir_ + "/run", open = dir_ + "/open", link = dir_ + "/link";
  ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
  ASSERT_EQ(symlink(priv.c_str(), link.c_str()), 0);
  std::string why;
  EXPECT_TRUE(EnsurePrivateDirectory(priv + "/", &why)) << why;
  EXPECT_FALSE(EnsurePrivateDirectory(open, &why));
  EXPECT_FALSE(EnsurePrivateDirectory(link, &why));
  // A vanished folder is made again, private.
  const std::string gone = dir_ + "/gone";
  EXPECT_TRUE(EnsurePrivateDirectory(gone, &why)) << why;
  struct stat st {};
  ASSERT_EQ(lstat(gone.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  setenv("TMPDIR", dir_.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", priv.c_str(), 1);
  EXPECT_EQ(PrivateTempDirectory(), priv + "/");
  // Not private, or a link: fall back to a folder of our own under TMPDIR.
  for (const std::string& bad : {open, link}) {
    setenv("XDG_RUNTIME_DIR", bad.c_str(), 1);
    EXPECT_EQ(PrivateTempDirectory(), dir_ + "/tarmolin-" + std::to_string(geteuid()) + "/") << bad;
  }
  // Someone else's folder at that name: a fresh random one instead.
  const std::string own = dir_ + "/tarmolin-" + std::to_string(geteuid());
  ASSERT_EQ(chmod(own.c_str(), 0777), 0);
  const std::string other = PrivateTempDirectory();
  EXPECT_NE(other, own + "/");
  EXPECT_EQ(other.rfind(dir_ + "/tarmolin-", 0), 0u);
  EXPECT_TRUE(EnsurePrivateDirectory(other, &why)) << why;
  unsetenv("TMPDIR");
}

}  // namespace
}  // namespace tarmolin
