// A word to the user when the desktop has no tray at all: without one the
// program shows nothing, and a user who started it would take it for
// broken. Said once, some seconds after the start; the program keeps
// counting and docks as soon as a tray appears. Said too, at once, when
// the session bus closes and no XEmbed tray is there to take the icon.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string_view>

#include "platform/qt/qt_tray_host.h"

namespace tarmolin::qt {

class NoTrayNotice final : public QObject {
 public:
  // How long a desktop may take to bring up its panel at the session's
  // start before the tray counts as missing.
  static constexpr int kWaitMs = 10000;

  // `say` takes the line for stderr. Nothing blocks: the tracker knows
  // what the bus offers, and an X11 tray is looked up on the display.
  NoTrayNotice(const TrayHostTracker& tracker, std::function<void(std::string_view)> say,
               int waitMs = kWaitMs);

  // The texts, in the interface's language.
  static const char* const kSummary;
  static const char* const kBody;
  static const char* const kLine;

 private:
  void Check();
  void Tell();

  const TrayHostTracker& tracker_;
  std::function<void(std::string_view)> say_;
  QTimer timer_;
  bool told_ = false;
};

// An XEmbed tray owns the screen's tray selection (X11 only; false
// elsewhere).
bool XEmbedTrayPresent();

}  // namespace tarmolin::qt
