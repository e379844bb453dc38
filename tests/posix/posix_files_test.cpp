// The icon file's folder and creation on Linux: links and foreign files at
// the name are never followed.
#include "platform/posix/posix_files.h"
#include "tests/posix/scratch_dir.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/posix/posix_signals.h"

namespace tarmolin {
namespace {

using test::Slurp;

class TempDir : public ::testing::Test {
 protected:
  test::ScratchDir scratch_{"tarmolin-files"};
  const std::string& dir_ = scratch_.path();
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
  TempFolderChoice choice = ChoosePrivateTempDirectory();
  EXPECT_EQ(choice.dir, priv + "/");
  EXPECT_TRUE(choice.refused.empty());
  // Not private, a link, or a link reached through "." or "..": fall back to
  // a folder of our own under TMPDIR, and say which folder was refused.
  const std::string own = dir_ + "/tarmolin-" + std::to_string(geteuid());
  for (const std::string& bad : {open, link, link + "/.", link + "/./", priv + "/../link"}) {
    setenv("XDG_RUNTIME_DIR", bad.c_str(), 1);
    choice = ChoosePrivateTempDirectory();
    EXPECT_EQ(choice.dir, own + "/") << bad;
    ASSERT_EQ(choice.refused.size(), 1u) << bad;
    EXPECT_EQ(choice.refused[0].rfind("XDG_RUNTIME_DIR " + bad.substr(0, bad.find_last_not_of('/') + 1) + ": ", 0), 0u)
        << choice.refused[0];
    EXPECT_FALSE(choice.madeForThisRun);
    EXPECT_FALSE(EnsurePrivateDirectory(bad, &why)) << bad;
  }
  unsetenv("XDG_RUNTIME_DIR");
  // Someone else's folder, an open one or a link at that name: passed over,
  // with the folder and the reason said, for a fresh one made for this run.
  const std::string elsewhere = dir_ + "/elsewhere";
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  const struct {
    std::function<void()> squat;
    const char* reason;
  } squats[] = {
      {[&] { ASSERT_EQ(chmod(own.c_str(), 0777), 0); }, "mode 0777 lets others in"},
      {[&] {
         ASSERT_EQ(rmdir(own.c_str()), 0);
         ASSERT_EQ(symlink(elsewhere.c_str(), own.c_str()), 0);
       },
       "a link, not a folder"},
  };
  for (const auto& s : squats) {
    s.squat();
    choice = ChoosePrivateTempDirectory();
    EXPECT_NE(choice.dir, own + "/");
    EXPECT_EQ(choice.dir.rfind(dir_ + "/tarmolin-", 0), 0u);
    EXPECT_TRUE(choice.madeForThisRun);
    EXPECT_TRUE(EnsurePrivateDirectory(choice.dir, &why)) << why;
    ASSERT_EQ(choice.refused.size(), 1u);
    EXPECT_EQ(choice.refused[0], own + ": " + s.reason);
  }
  unsetenv("TMPDIR");
}

// The folder is checked once and then reached only through its descriptor:
// swapping it for a link afterwards sends nothing into the link's target.
TEST_F(TempDir, FolderSwappedAfterTheCheckIsNeverUsedThroughTheSwap) {
  const std::string run = dir_ + "/run", moved = dir_ + "/run.checked",
                    victim = dir_ + "/victim";
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(victim.c_str(), 0700), 0);
  std::ofstream(victim + "/trm.ico") << "precious";
  std::string error;
  ASSERT_TRUE(files_.UseFolder(run + "/", &error)) << error;
  ASSERT_EQ(rename(run.c_str(), moved.c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), run.c_str()), 0);

  EXPECT_TRUE(files_.Delete(run + "/trm.ico") == false);  // nothing in the checked one
  EXPECT_EQ(Slurp(victim + "/trm.ico"), "precious");
  const std::uint8_t bytes[] = {4, 5, 6};
  ASSERT_TRUE(files_.WriteNew(run + "/trm.ico", bytes, &error)) << error;
  EXPECT_EQ(Slurp(moved + "/trm.ico"), std::string("\4\5\6"));
  std::vector<std::uint8_t> back;
  ASSERT_TRUE(files_.ReadAll(run + "/trm.ico", back, &error)) << error;
  EXPECT_EQ(back, (std::vector<std::uint8_t>{4, 5, 6}));
  EXPECT_TRUE(files_.Delete(run + "/trm.ico"));
  EXPECT_NE(access((moved + "/trm.ico").c_str(), F_OK), 0);
  EXPECT_EQ(Slurp(victim + "/trm.ico"), "precious");

  // The next check finds the link and refuses it.
  EXPECT_FALSE(files_.UseFolder(run, &error));
  EXPECT_NE(error.find("a link"), std::string::npos) << error;
  EXPECT_FALSE(files_.WriteNew(run + "/trm.ico", bytes, &error));
  EXPECT_EQ(Slurp(victim + "/trm.ico"), "precious");
}

// The icon head is read without waiting and only from a plain file: a FIFO
// with no writer (which would block the tick for good), a folder or a
// device fail at once. A link to a plain file is followed.
TEST_F(TempDir, ReadAllTakesOnlyAPlainFileAndNeverBlocks) {
  const std::string fifo = dir_ + "/fifo", real = dir_ + "/h.real", link = dir_ + "/h.dat";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(real) << "head";
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  std::vector<std::uint8_t> out;
  for (const std::string& bad : {fifo, dir_, std::string("/dev/zero")}) {
    std::string error;
    EXPECT_FALSE(files_.ReadAll(bad, out, &error)) << bad;
    EXPECT_EQ(error, "not a regular file") << bad;
    EXPECT_TRUE(out.empty());
  }
  std::string error;
  ASSERT_TRUE(files_.ReadAll(link, out, &error)) << error;
  EXPECT_EQ(std::string(out.begin(), out.end()), "head");
}

// Why a read or a folder failed, as the tooltip names it.
TEST_F(TempDir, FailuresSayWhetherMissingBadOrNotOpenable) {
  const std::string fifo = dir_ + "/fifo", open = dir_ + "/open";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(open.c_str(), 0755), 0);
  std::vector<std::uint8_t> out;
  const struct {
    std::string path;
    FileFault fault;
  } reads[] = {{dir_ + "/none", FileFault::Missing}, {fifo, FileFault::Bad}};
  for (const auto& r : reads) {
    EXPECT_FALSE(files_.ReadAll(r.path, out, nullptr)) << r.path;
    EXPECT_EQ(files_.ReadFault(), r.fault) << r.path;
  }
  EXPECT_FALSE(files_.UseFolder(open, nullptr));
  EXPECT_EQ(files_.FolderFault(), FileFault::Bad);
  EXPECT_FALSE(files_.UseFolder(dir_ + "/no/such", nullptr));
  EXPECT_EQ(files_.FolderFault(), FileFault::Missing);
}

// Takes every free descriptor until destroyed.
struct NoDescriptorsLeft {
  NoDescriptorsLeft() {
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
    err = errno;
  }
  ~NoDescriptorsLeft() {
    for (int fd : held) close(fd);
  }
  std::vector<int> held;
  int err = 0;
};

// Out of descriptors, no folder is judged and none refused: nothing is
// chosen, the cause is said, and no folder is made for the run. Once
// descriptors are free, the runtime folder is chosen after all.
TEST_F(TempDir, FolderIsChosenAgainOnceDescriptorsAreFree) {
  const std::string priv = dir_ + "/run";
  ASSERT_EQ(mkdir(priv.c_str(), 0700), 0);
  setenv("TMPDIR", dir_.c_str(), 1);
  TempFolderChoice choice;
  for (const char* xdg : {priv.c_str(), static_cast<const char*>(nullptr)}) {
    if (xdg) setenv("XDG_RUNTIME_DIR", xdg, 1);
    else unsetenv("XDG_RUNTIME_DIR");
    {
      NoDescriptorsLeft full;
      ASSERT_EQ(full.err, EMFILE);
      choice = ChoosePrivateTempDirectory();
    }
    EXPECT_EQ(choice.dir, "");
    EXPECT_TRUE(choice.refused.empty()) << choice.refused[0];
    EXPECT_EQ(choice.fault, FileFault::CannotOpen);
    EXPECT_NE(choice.shortOf.find("Too many open files"), std::string::npos) << choice.shortOf;
    EXPECT_FALSE(choice.madeForThisRun);
  }
  const std::string own = "tarmolin-" + std::to_string(geteuid());
  EXPECT_EQ(std::system(("test -z \"$(ls '" + dir_ + "' | grep tarmolin- | grep -vx " + own + ")\"").c_str()), 0)
      << "no folder may be made for the run while descriptors are short";
  setenv("XDG_RUNTIME_DIR", priv.c_str(), 1);
  choice = ChoosePrivateTempDirectory();
  EXPECT_EQ(choice.dir, priv + "/");
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("TMPDIR");
}

// An exit() that skips the program's own shut-down (Qt's, when the display
// goes away) still removes the icon file not yet deleted and the folder
// made for the run; a file the program deleted itself is not touched again.
TEST_F(TempDir, ExitRemovesTheRunFolderAndTheIconFileLeftInIt) {
  const std::string run = dir_ + "/tarmolin-run";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    PosixFiles files;
    const std::uint8_t bytes[] = {1};
    const bool ok = files.UseFolder(run, nullptr) &&
                    files.WriteNew(run + "/gone.ico", bytes, nullptr) &&
                    files.Delete(run + "/gone.ico") &&
                    files.WriteNew(run + "/trm-1.ico", bytes, nullptr);
    RemoveFolderAtExit(run + "/");
    std::exit(ok ? 1 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 1) << "the child could not make its files";
  struct stat st {};
  EXPECT_NE(lstat(run.c_str(), &st), 0) << "the run folder is left";
}

// A signal is never lost: caught before the wake-up pipe exists it is kept,
// and it wakes the loop once the pipe is there.
TEST(ShutdownSignals, ASignalIsKeptUntilTakenAndWakesTheLoop) {
  ShutdownSignals signals({SIGUSR1});
  EXPECT_EQ(signals.WakeupFd(), -1);
  EXPECT_FALSE(signals.Take());
  raise(SIGUSR1);
  ASSERT_TRUE(signals.OpenWakeup());
  pollfd p{signals.WakeupFd(), POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 1) << "a signal from before the pipe wakes it";
  EXPECT_TRUE(signals.Take());
  EXPECT_FALSE(signals.Take());
  EXPECT_EQ(poll(&p, 1, 0), 0) << "taken signals leave nothing to read";
  raise(SIGUSR1);
  raise(SIGUSR1);
  EXPECT_EQ(poll(&p, 1, 0), 1);
  EXPECT_TRUE(signals.Take());
  EXPECT_FALSE(signals.Take());
}

}  // namespace
}  // namespace tarmolin
