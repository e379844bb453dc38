// The real Qt backend under the faults a long-running tray program meets:
// broken data, a hostile temporary folder, message storms, re-entry, and a
// long run that must not grow.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QRandomGenerator>
#include <QTimer>
#include <dirent.h>
#include <fstream>

#include "about/frm_about.h"
#include "data/embedded.h"
#include "platform/qt/qt_about.h"
#include "platform/qt/qt_handles.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_screen.h"
#include "platform/qt/qt_services.h"
#include "tests/core/doubles.h"
#include "tests/core/watched_platform.h"
#include "tests/posix/scratch_dir.h"
#include "tests/support/qt_offscreen.h"
#include "tray/frm_main.h"
#include "tests/core/frm_main_probe.h"

namespace tarmolin {
namespace {

// The real backend, with the executable's directory moved to a folder the
// test controls and the last written icon file kept for inspection.
struct TestPlatform : test::WatchedPlatform<qt::QtPlatform> {
  TestPlatform() {
    endProcess = [] { throw test::ProcessEnded(); };
  }
};

using test::Slurp;

class Robust : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(root_.empty());
    runtime_ = root_ + "/run";
    platform_.appPath = root_ + "/app";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(platform_.appPath.c_str(), 0755), 0);
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    head_ = Slurp(platform_.real.AppPath() + "/h.dat");
    ASSERT_EQ(head_.size(), 126u);
    WriteHead(head_);
    program_ = std::make_unique<test::QtProgram>(platform_.real, platform_, tray_,
                                                 [this] { about_->Show(); });
    window_ = &program_->window;
    frm_ = &program_->frm;
    about_ = std::make_unique<FrmAbout>(forms_, platform_, window_->hWnd());
  }
  void TearDown() override {
    about_.reset();
    program_.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  void WriteHead(const std::string& bytes) {
    std::ofstream(platform_.appPath + "/h.dat", std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string IconFile() const { return runtime_ + "/" + IconFileName(getpid()); }
  bool IconFileExists() const { return access(IconFile().c_str(), F_OK) == 0; }
  int OpenAboutWindows() const {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
      n += w->objectName() == "frmAbout" && w->isVisible();
    return n;
  }
  // Posts a tray callback to pichook as the notification area does.
  void PostTrayMessage(int number) {
    QCoreApplication::postEvent(window_->findChild<qt::Pichook*>(),
                                new qt::TrayMessageEvent(kWmMouseMove, 1, number));
  }

  TestPlatform platform_;
  test::RecordingTray tray_;
  qt::QtFormFactory forms_;
  std::unique_ptr<test::QtProgram> program_;
  qt::QtMainWindow* window_ = nullptr;
  FrmMain* frm_ = nullptr;
  std::unique_ptr<FrmAbout> about_;
  test::ScratchDir scratch_{"tarmolin-robust"};
  const std::string& root_ = scratch_.path();
  std::string runtime_, head_;
};

TEST_F(Robust, FailingTicksKeepTheLastIconAndRecoverOnTheNextTick) {
  struct Case {
    const char* name;
    std::function<void()> breakIt, fixIt;
  };
  const Case cases[] = {
      {"missing h.dat", [&] { unlink((platform_.appPath + "/h.dat").c_str()); }, [&] { WriteHead(head_); }},
      {"empty h.dat", [&] { WriteHead(""); }, [&] { WriteHead(head_); }},
      {"long h.dat", [&] { WriteHead(head_ + "x"); }, [&] { WriteHead(head_); }},
      {"garbage h.dat", [&] { WriteHead(std::string(126, 'x')); }, [&] { WriteHead(head_); }},
      // A full disk: writes stop part-way through the file.
      {"temp folder full", [] {
         signal(SIGXFSZ, SIG_IGN);
         rlimit lim{};
         getrlimit(RLIMIT_FSIZE, &lim);
         lim.rlim_cur = 500;
         setrlimit(RLIMIT_FSIZE, &lim);
       },
       [] {
         rlimit lim{};
         getrlimit(RLIMIT_FSIZE, &lim);
         lim.rlim_cur = lim.rlim_max;
         setrlimit(RLIMIT_FSIZE, &lim);
       }},
      {"temp folder opened to others", [&] { chmod(runtime_.c_str(), 0777); },
       [&] { chmod(runtime_.c_str(), 0700); }},
      {"temp folder is a link", [&] {
         ASSERT_EQ(rename(runtime_.c_str(), (runtime_ + ".real").c_str()), 0);
         ASSERT_EQ(symlink((runtime_ + ".real").c_str(), runtime_.c_str()), 0);
       },
       [&] {
         unlink(runtime_.c_str());
         ASSERT_EQ(rename((runtime_ + ".real").c_str(), runtime_.c_str()), 0);
       }},
  };
  frm_->Form_Load();
  int ticks = 1;
  std::vector<Case> all(std::begin(cases), std::end(cases));
  if (geteuid() != 0)  // root writes into read-only folders anyway
    all.push_back({"read-only temp folder", [&] { chmod(runtime_.c_str(), 0500); },
                   [&] { chmod(runtime_.c_str(), 0700); }});
  for (const Case& c : all) {
    const Handle good = tray_.calls.back().data.hIcon;
    const std::size_t calls = tray_.calls.size(), lines = platform_.diagnostics.size();
    c.breakIt();
    frm_->Timer1_Timer();
    frm_->Timer1_Timer();
    ticks += 2;
    // One refresh as the fault starts: the same icon, a tooltip saying so.
    ASSERT_EQ(tray_.calls.size(), calls + 1) << c.name;
    EXPECT_EQ(tray_.calls.back().data.hIcon, good) << c.name;
    EXPECT_EQ(std::string(tray_.calls.back().data.szTip).rfind("Tarmolin - b\xC5\x82\xC4\x85" "d: ", 0), 0u)
        << c.name << ": " << tray_.calls.back().data.szTip;
    EXPECT_FALSE(qt::FindIcon(good).isNull()) << c.name << ": the shown icon is kept";
    EXPECT_FALSE(IconFileExists()) << c.name;
    EXPECT_EQ(platform_.diagnostics.size(), lines + 1) << c.name;
    c.fixIt();
    frm_->Timer1_Timer();
    ++ticks;
    ASSERT_EQ(tray_.calls.back().op, kNimModify) << c.name;
    EXPECT_NE(tray_.calls.back().data.hIcon, good) << c.name;
    EXPECT_EQ(std::string(tray_.calls.back().data.szTip).rfind(std::string(kTooltip) + "\n", 0), 0u)
        << c.name;
    EXPECT_EQ(platform_.diagnostics.size(), lines + 2) << c.name;
    EXPECT_EQ(FrmMainProbe::Tag(*frm_), CounterText(ticks)) << c.name;
    EXPECT_FALSE(IconFileExists()) << c.name;
  }
}

TEST_F(Robust, VanishedTemporaryFolderIsMadeAgainPrivate) {
  frm_->Form_Load();
  ASSERT_EQ(rmdir(runtime_.c_str()), 0);
  frm_->Timer1_Timer();
  EXPECT_EQ(tray_.calls.back().op, kNimModify);
  EXPECT_EQ(tray_.calls.size(), 3u);
  struct stat st {};
  ASSERT_EQ(lstat(runtime_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(platform_.diagnostics.empty());
}

TEST_F(Robust, PlantedLinkAtTheIconNameIsNeitherFollowedNorItsTargetDeleted) {
  frm_->Form_Load();
  const std::string victim = root_ + "/victim";
  std::ofstream(victim) << "keep me";
  ASSERT_EQ(symlink(victim.c_str(), IconFile().c_str()), 0);
  const std::size_t calls = tray_.calls.size();
  frm_->Timer1_Timer();
  EXPECT_EQ(Slurp(victim), "keep me");
  EXPECT_EQ(tray_.calls.size(), calls + 1);  // the icon still updated
  EXPECT_FALSE(IconFileExists());
  EXPECT_TRUE(platform_.diagnostics.empty());
}

// A signal's shutdown lets pending events run after the icon has gone: a
// double-click already waiting in the queue then opens nothing.
TEST_F(Robust, TrayClickQueuedBeforeASignalShutdownOpensNothing) {
  frm_->Form_Load();
  PostTrayMessage(kWmLButtonDblClk);
  EXPECT_THROW(frm_->Unload(), test::ProcessEnded);
  QCoreApplication::processEvents();
  EXPECT_EQ(OpenAboutWindows(), 0);
  EXPECT_EQ(tray_.Ops().back(), kNimDelete);
  EXPECT_FALSE(IconFileExists());
}

TEST_F(Robust, MessageStormsNeverNestMenusOrWindowsAndTicksCountOnce) {
  frm_->Form_Load();
  // Close every menu as soon as it opens, as a user clicking away would;
  // count how many are open at once.
  int openMenus = 0, maxOpenMenus = 0, menusShown = 0;
  struct Watch : QObject {
    std::function<bool(QObject*, QEvent*)> f;
    bool eventFilter(QObject* o, QEvent* e) override { return f(o, e); }
  } watch;
  watch.f = [&](QObject* o, QEvent* e) {
    if (qobject_cast<QMenu*>(o)) {
      if (e->type() == QEvent::Show) {
        ++menusShown;
        maxOpenMenus = std::max(maxOpenMenus, ++openMenus);
        // More tray messages arrive while the menu is open.
        PostTrayMessage(517);
        PostTrayMessage(515);
        QTimer::singleShot(0, o, [o] { static_cast<QMenu*>(o)->close(); });
      } else if (e->type() == QEvent::Hide) {
        --openMenus;
      }
    }
    return false;
  };
  qApp->installEventFilter(&watch);

  QRandomGenerator rng(20261213);
  int ticks = 0;
  for (int i = 0; i < 4000; ++i) {
    const int pick = static_cast<int>(rng.bounded(100));
    PostTrayMessage(pick < 5 ? 517 : pick < 10 ? 515 : static_cast<int>(rng.bounded(70000)));
    if (i % 100 == 0) {
      frm_->Timer1_Timer();  // messages are delivered inside the tick too
      ++ticks;
    }
  }
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  qApp->removeEventFilter(&watch);

  EXPECT_GT(menusShown, 10);
  EXPECT_EQ(maxOpenMenus, 1);
  EXPECT_EQ(OpenAboutWindows(), 1);
  EXPECT_FALSE(FrmMainProbe::Busy(*frm_));
  EXPECT_EQ(FrmMainProbe::Tag(*frm_), CounterText(ticks + 1));
  EXPECT_FALSE(IconFileExists());
}

long ResidentKiB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int OpenFiles() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d)) ++n;
    closedir(d);
  }
  return n;
}

// The tick's own logic over many ticks, offscreen with a recording tray
// (TARMOLIN_SOAK_TICKS sets the length). It sets no native window icon and
// draws no tray, so it says nothing of the real program's memory:
// tests/e2e/soak.sh measures that.
TEST_F(Robust, LongRunStaysFlatAndEndsWithTheRightCountAndIcon) {
  long ticks = 20000;
  if (const char* env = std::getenv("TARMOLIN_SOAK_TICKS")) ticks = std::atol(env);
  tray_.keepOnlyLast = true;
  // The ticks are driven here; a long run would otherwise also meet the
  // real timer's once a minute.
  window_->SetTimerEnabled(false);
  frm_->Form_Load();
  const long warm = std::max(1L, ticks / 10);
  long rssWarm = 0;
  int fdsWarm = 0;
  for (long t = 2; t <= ticks; ++t) {
    frm_->Timer1_Timer();
    if (t == warm) {
      rssWarm = ResidentKiB();
      fdsWarm = OpenFiles();
    }
  }
  const long rssEnd = ResidentKiB();
  std::printf("soak: %ld ticks, resident %ld KiB after %ld, %ld KiB at the end; "
              "%d -> %d open files; %zu live icons\n",
              ticks, rssWarm, warm, rssEnd, fdsWarm, OpenFiles(), qt::LiveIconCount());
  EXPECT_EQ(FrmMainProbe::Tag(*frm_), CounterText(static_cast<double>(ticks)));
#ifndef __SANITIZE_ADDRESS__  // ASan holds freed memory back on purpose
  EXPECT_LE(rssEnd - rssWarm, 1024) << "resident memory grew";
#endif
  EXPECT_EQ(OpenFiles(), fdsWarm);
  EXPECT_EQ(qt::LiveIconCount(), 1u);
  EXPECT_TRUE(platform_.diagnostics.empty());
  EXPECT_FALSE(IconFileExists());

  // The last icon: the head byte for byte, then the drawn picture coded
  // pixel by pixel, checked against Qt's own .ico reader.
  const auto& file = platform_.lastWritten;
  ASSERT_EQ(file.size(), 766u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 126), head_);
  QImage decoded = QImage::fromData(file.data(), static_cast<int>(file.size()), "ICO");
  ASSERT_EQ(decoded.size(), QSize(32, 32));
  const QImage& drawn = window_->PichookPicture();
  int ink = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const bool white = (drawn.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
      ink += !white;
      ASSERT_EQ(decoded.pixel(x, y) | 0xFF000000u, white ? qRgb(0xC0, 0xC0, 0xC0) : qRgb(0x80, 0, 0))
          << x << "," << y;
    }
  EXPECT_GT(ink, 30);
}

}  // namespace
}  // namespace tarmolin


namespace tarmolin {
namespace {

// A token a Wayland host handed the item reaches the About window the
// click opens, and that window only.
TEST_F(Robust, ActivationTokenGoesToTheNextWindowShownOnly) {
  unsetenv("XDG_ACTIVATION_TOKEN");
  qt::SetPendingActivationToken(QStringLiteral("t0k3n"));
  about_->Show();
  EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), "t0k3n");
  EXPECT_EQ(OpenAboutWindows(), 1);
  unsetenv("XDG_ACTIVATION_TOKEN");
  about_->Show();
  EXPECT_TRUE(qgetenv("XDG_ACTIVATION_TOKEN").isEmpty());
}

}  // namespace
}  // namespace tarmolin
