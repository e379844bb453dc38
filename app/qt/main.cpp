// Linux desktop entry point: the Qt runtime around the shared main window
// (see app/win32/main_win32.cpp for what the entry points do).
#include <signal.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "data/embedded.h"
#include "about/frm_about.h"
#include "platform/posix/posix_signals.h"
#include "platform/qt/qt_about.h"
#include "platform/qt/qt_platform.h"
#include "tray/frm_main.h"

int main(int argc, char** argv) {
  // Diagnostics go to stderr, which may be a pipe whose reader has gone (a
  // closed session log, a finished "| head"): such a line is dropped rather
  // than ending the program.
  signal(SIGPIPE, SIG_IGN);
  // SIGTERM and friends run the same shutdown as closing the window: the
  // icon leaves the tray and no icon file stays behind. Caught from the
  // start, before anything could use up the descriptors.
  tarmolin::ShutdownSignals shutdown({SIGTERM, SIGINT, SIGHUP});
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("tarmolin"));
  QApplication::setQuitOnLastWindowClosed(false);

  tarmolin::qt::QtPlatform platform;
  // The timer's period may be shortened for tests of the real program.
  tarmolin::MainWindowDef def = tarmolin::kFrmMain;
  def.timerIntervalMs = tarmolin::TimerIntervalMs();
  tarmolin::qt::QtMainWindow window(platform, def);
  tarmolin::qt::QtNotifyArea tray;
  tarmolin::qt::QtFormFactory forms;
  tarmolin::FrmAbout about(forms, platform, window.hWnd());
  tarmolin::FrmMain frm(platform, tray, window, [&about] { about.Show(); });
  window.SetEvents(&frm);
  // A tray host coming onto the session bus later, or again.
  tray.OnTrayCreated([&frm] { frm.TaskbarCreated(); });

  const auto unloadOnSignal = [&frm, &shutdown] {
    if (shutdown.Take()) frm.Unload(tarmolin::UnloadMode::AppWindows);
  };
  const auto listen = [&app, &shutdown, unloadOnSignal] {
    auto* notifier = new QSocketNotifier(shutdown.WakeupFd(), QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier, unloadOnSignal] {
      // Stop listening first: the shutdown lets pending events run, and
      // would come back in here.
      notifier->setEnabled(false);
      unloadOnSignal();
      notifier->setEnabled(true);
    });
  };
  // With no descriptor to spare for the wake-up pipe, signals are polled
  // until one can be had.
  QTimer signalPoll;
  if (shutdown.OpenWakeup()) {
    listen();
  } else {
    signalPoll.setInterval(250);
    QObject::connect(&signalPoll, &QTimer::timeout, &app, [&] {
      if (shutdown.OpenWakeup()) {
        signalPoll.stop();
        listen();
      }
      unloadOnSignal();
    });
    signalPoll.start();
  }
  // The session ending asks the application to quit.
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &app, [&frm] { frm.Unload(tarmolin::UnloadMode::AppWindows); });

  frm.Form_Load();
  return QApplication::exec();
}
