// A tick's drawing for one count, as both backends' tests repeat it on the
// real main window: the count printed as FrmMain prints it, and the window's
// picture read the way the icon builder reads it.
#pragma once

#include "icon/ico.h"
#include "platform/platform.h"
#include "tests/counter/counter_reader.h"

namespace tarmolin::test {

inline void PrintCount(MainWindow& window, int count) {
  window.SetBackColor(kWhite);
  window.Cls();
  window.PSet(0, 0, kWhite);
  window.SetFontSize(count > 99 ? 16 : 20);
  window.SetFontBold(true);
  window.Print(CountText(count));
  window.CopyImageToPichook();
}

class WindowPicture final : public PictureReader {
 public:
  explicit WindowPicture(const MainWindow& w) : w_(w) {}
  Colour Point(double x, double y) const override { return w_.PichookPoint(x, y); }

 private:
  const MainWindow& w_;
};

}  // namespace tarmolin::test
