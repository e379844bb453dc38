// What a tick does with the real main window for one count, on either
// backend: the count printed, the icon file built from the window's picture
// and loaded with the painter of the tray's other sizes, then deleted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "icon/count_art.h"
#include "icon/ico.h"
#include "platform/platform.h"
#include "tests/counter/print_count.h"
#include "tray/frm_main.h"

namespace tarmolin::test {

// The icon file is `dir` (ending in the separator) + IconFileName(0).
// Returns its bytes; none when a step failed, with *error saying which.
inline std::vector<std::uint8_t> ShowCount(Platform& platform, MainWindow& window, int count,
                                           const std::string& dir, std::string* error) {
  PrintCount(window, count);
  const WindowPicture picture(window);
  const std::string file = dir + IconFileName(0);
  const IcoResult made =
      MakeIco({platform.TwipsPerPixelX(), platform.TwipsPerPixelY(), picture, platform.Files(),
               platform.AppPath(), platform.PathSeparator(), dir, CounterText(count + 1)});
  std::vector<std::uint8_t> bytes;
  if (!made.ok()) {
    *error = "building the icon file: " + made.detail;
    return {};
  }
  if (!platform.Files().ReadAll(file, bytes, error)) bytes.clear();
  window.SetIconPainter(CountPainter(CountText(count), DigitCode(count + 1)));
  std::string loadError;
  if (!window.LoadIconFile(file, &loadError)) {
    *error = "loading the icon file: " + loadError;
    bytes.clear();
  }
  platform.Files().Delete(file);
  return bytes;
}

}  // namespace tarmolin::test
