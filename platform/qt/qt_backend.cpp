// The Qt backend's factory: the application object and the backend's
// objects, made and torn down in order, and the outside requests to end.
//
// The backend by job: qt_services (application services), qt_main_window
// (the hidden main window, its picture and icon), qt_tray (the
// notification area), qt_tray_host (which tray hosts the desktop offers),
// qt_status_notifier with qt_sni_* (the StatusNotifierItem and its menu),
// qt_dbus (the bus names and asynchronous calls), qt_about (windows built
// from definitions), qt_no_tray_notice, qt_counter_icon, qt_handles and
// qt_screen (DPI and what both windows share).
#include <signal.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "platform/backend.h"
#include "platform/posix/posix_signals.h"
#include "platform/qt/qt_about.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_no_tray_notice.h"
#include "platform/qt/qt_services.h"
#include "platform/qt/qt_tray.h"

namespace tarmolin {

namespace {

class QtBackend final : public Backend {
 public:
  QtBackend(int& argc, char** argv, const MainWindowDef& frmMain)
      : app_(argc, argv), window_(platform_, frmMain) {
    // Nothing is wired to the program yet, so nothing of it runs meanwhile.
    tray_.AwaitHostAnswer(kHostAnswerMs);
  }

  Platform& platform() override { return platform_; }
  MainWindow& window() override { return window_; }
  NotifyArea& tray() override { return tray_; }
  FormFactory& forms() override { return forms_; }

  void Connect(MainWindowEvents& events) override {
    window_.SetEvents(&events);
    // A tray host coming onto the session bus later, or again.
    tray_.OnTrayCreated([&events] { events.TaskbarCreated(); });
    ConnectSignals(events);
    // The session ending asks the application to quit.
    QObject::connect(&app_, &QCoreApplication::aboutToQuit, &app_,
                     [&events] { events.Unload(); });
  }

  int Run() override { return QApplication::exec(); }

 private:
  // Set before the members below are made: the main window's constructor
  // reads the application's name.
  struct App : QApplication {
    App(int& argc, char** argv) : QApplication(argc, argv) {
      setApplicationName(QStringLiteral("tarmolin"));
      setQuitOnLastWindowClosed(false);
    }
  };

  // SIGTERM and friends run the same shutdown as closing the window: the
  // icon leaves the tray and no icon file stays behind. With no descriptor
  // to spare for the wake-up pipe, signals are polled until one can be had.
  void ConnectSignals(MainWindowEvents& events) {
    const auto unloadOnSignal = [this, &events] {
      if (shutdown_.Take()) events.Unload();
    };
    const auto listen = [this, unloadOnSignal] {
      auto* notifier = new QSocketNotifier(shutdown_.WakeupFd(), QSocketNotifier::Read, &app_);
      QObject::connect(notifier, &QSocketNotifier::activated, &app_, [notifier, unloadOnSignal] {
        // Stop listening first: the shutdown lets pending events run, and
        // would come back in here.
        notifier->setEnabled(false);
        unloadOnSignal();
        notifier->setEnabled(true);
      });
    };
    if (shutdown_.OpenWakeup()) {
      listen();
      return;
    }
    signalPoll_.setInterval(250);
    QObject::connect(&signalPoll_, &QTimer::timeout, &app_, [this, listen, unloadOnSignal] {
      if (shutdown_.OpenWakeup()) {
        signalPoll_.stop();
        listen();
      }
      unloadOnSignal();
    });
    signalPoll_.start();
  }

  // The bus daemon answers in a millisecond or two; a watcher that is slow
  // to say whether it has a host costs the start no more than this.
  static constexpr int kHostAnswerMs = 100;

  // Caught from the start, before anything could use up the descriptors.
  ShutdownSignals shutdown_{{SIGTERM, SIGINT, SIGHUP}};
  App app_;
  qt::QtPlatform platform_;
  qt::QtMainWindow window_;
  qt::QtNotifyArea tray_;
  qt::QtFormFactory forms_;
  QTimer signalPoll_;
  // No tray at all some seconds after the start: the user is told once.
  qt::NoTrayNotice noTray_{tray_.Tracker(),
                           [this](std::string_view line) { platform_.Diagnostic(line); }};
};

}  // namespace

std::unique_ptr<Backend> MakeBackend(int& argc, char** argv, const MainWindowDef& frmMain) {
  // Diagnostics go to stderr, which may be a pipe whose reader has gone (a
  // closed session log, a finished "| head"): such a line is dropped rather
  // than ending the program.
  signal(SIGPIPE, SIG_IGN);
#if defined(__GLIBC__)
  // A fixed threshold: glibc otherwise raises it to the size of each large
  // block freed, so a peer's oversized calls (lists of 100,000 entries,
  // decoded by Qt before any check of ours) would be served from the heap
  // and stay resident for the rest of the run. Above it, blocks are mapped
  // and go back to the system when freed. One arena: Qt decodes D-Bus
  // calls on a thread of its own, whose arena otherwise kept what such a
  // burst had fragmented (1.4 MB in the burst test; 0.2 MB with one).
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_ARENA_MAX, 1);
#endif
  return std::make_unique<QtBackend>(argc, argv, frmMain);
}

}  // namespace tarmolin
