// Linux desktop entry point: the Qt runtime around the shared main window
// (see app/win32/main_win32.cpp for what the entry points do).
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>

#include "data/embedded.h"
#include "about/frm_about.h"
#include "platform/qt/qt_about.h"
#include "platform/qt/qt_no_tray_notice.h"
#include "platform/qt/qt_platform.h"
#include "tray/frm_main.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 1;
  (void)!write(g_signalPipe[1], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
  // Diagnostics go to stderr, which may be a pipe whose reader has gone (a
  // closed session log, a finished "| head"): such a line is dropped rather
  // than ending the program.
  signal(SIGPIPE, SIG_IGN);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tarmolin"));
  QApplication::setQuitOnLastWindowClosed(false);

  tarmolin::qt::QtPlatform platform;
  tarmolin::qt::QtMainWindow window(platform, tarmolin::kFrmMain);
  tarmolin::qt::QtNotifyArea tray;
  tarmolin::qt::QtFormFactory forms;
  tarmolin::FrmAbout about(forms, platform, window.hWnd());
  tarmolin::FrmMain frm(platform, tray, window, [&about] { about.Show(); });
  window.SetEvents(&frm);
  // A tray host coming onto the session bus later, or again.
  tray.OnTrayCreated([&frm] { frm.TaskbarCreated(); });
  // No tray at all some seconds after the start: the user is told once.
  tarmolin::qt::NoTrayNotice noTray(QDBusConnection::sessionBus(),
                                    [&platform](std::string_view line) { platform.Diagnostic(line); });

  // SIGTERM and friends run the same shutdown as closing the window: the
  // icon leaves the tray and no icon file stays behind.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&frm, notifier] {
      // Drain and stop listening first: the shutdown lets pending events
      // run, and an unread byte would call this again inside itself.
      char c;
      (void)!read(g_signalPipe[0], &c, 1);
      notifier->setEnabled(false);
      frm.Unload(tarmolin::UnloadMode::AppWindows);
    });
  }
  // The session ending asks the application to quit.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&frm] { frm.Unload(tarmolin::UnloadMode::AppWindows); });

  frm.Form_Load();
  return QApplication::exec();
}
