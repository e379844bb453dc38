// The Qt backend's application services: screen factors, the executable's
// folder, the private temporary folder, pending events, ending the process,
// diagnostics and opening a web address.
#pragma once

#include <set>
#include <string>

#include "platform/platform.h"
#include "platform/posix/posix_files.h"

namespace tarmolin::qt {

class QtPlatform final : public Platform {
 public:
  double TwipsPerPixelX() const override;
  double TwipsPerPixelY() const override;
  std::string AppPath() const override;
  char PathSeparator() const override { return '/'; }
  std::string TempDirectory() override;
  bool PrepareTempDirectory(const std::string& dir,
                            std::string* error) override;
  FileFault TempFolderFault() const override { return folderFault_; }
  unsigned long ProcessId() const override;
  std::string ToShellText(std::string_view utf8) const override;
  void DoEvents() override;
  [[noreturn]] void EndProcess() override;
  void Diagnostic(std::string_view line) override;
  void OpenUrl(Handle owner, const std::string& url) override;
  FileSystem& Files() override { return files_; }
  ~QtPlatform() override { RemoveRunFolder(); }

 private:
  // A fallback folder made for this run goes when the program ends.
  void RemoveRunFolder();

  PosixFiles files_;
  std::string runFolder_;
  std::set<std::string> refusalsSaid_;
  FileFault folderFault_ = FileFault::Missing;
};

}  // namespace tarmolin::qt
