#include "platform/qt/qt_services.h"

#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QUrl>
#include <cstdio>

#include "platform/qt/qt_screen.h"
#include "platform/twips.h"

namespace tarmolin::qt {

double QtPlatform::TwipsPerPixelX() const { return PixelsToTwips(1, ScreenDpi().x); }
double QtPlatform::TwipsPerPixelY() const { return PixelsToTwips(1, ScreenDpi().y); }

std::string QtPlatform::AppPath() const {
  // Qt resolves the executable's real path, so a link on the PATH still
  // finds h.dat beside the real file.
  return QCoreApplication::applicationDirPath().toStdString();
}

std::string QtPlatform::TempDirectory() {
  TempFolderChoice choice = ChoosePrivateTempDirectory();
  folderFault_ = choice.fault;
  // A folder passed over is said once, with the reason, so a squatted or
  // misconfigured folder does not go unnoticed.
  for (const std::string& why : choice.refused)
    if (refusalsSaid_.insert(why).second)
      Diagnostic("tarmolin: temporary folder refused: " + why);
  if (choice.madeForThisRun) {
    RemoveRunFolder();
    runFolder_ = choice.dir;
    RemoveFolderAtExit(runFolder_);
  }
  return choice.dir;
}

bool QtPlatform::PrepareTempDirectory(const std::string& dir,
                                      std::string* error) {
  if (files_.UseFolder(dir, error)) return true;
  folderFault_ = files_.FolderFault();
  return false;
}

void QtPlatform::RemoveRunFolder() {
  // Empty by now: the unload has deleted the icon file. rmdir never removes
  // a folder that still holds anything.
  if (!runFolder_.empty()) {
    rmdir(runFolder_.c_str());
    RemoveFolderAtExit("");
  }
  runFolder_.clear();
}

std::string QtPlatform::ToShellText(std::string_view utf8) const {
  return std::string(utf8);
}

void QtPlatform::DoEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

unsigned long QtPlatform::ProcessId() const {
  return static_cast<unsigned long>(getpid());
}

void QtPlatform::EndProcess() {
  // Let the tray removal reach the display server, then go at once.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  RemoveRunFolder();
  std::fflush(nullptr);
#ifdef __SANITIZE_ADDRESS__
  // _exit skips LeakSanitizer's check at exit: the sanitizer build runs it
  // here, so the real program's leaks over a run are reported too.
  __lsan_do_leak_check();
#endif
  _exit(0);
}

void QtPlatform::Diagnostic(std::string_view line) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(stderr);
}

void QtPlatform::OpenUrl(Handle /*owner*/, const std::string& url) {
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

}  // namespace tarmolin::qt
