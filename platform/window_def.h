// The vocabulary the program's windows are defined in: what a backend
// needs to build them. The definitions themselves (the values) belong to
// the windows' own code (tray/, about/); lengths are in twips.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace tarmolin {

// The hidden main window: its place and size, the picture surface pichook
// inside it, and the timer's period.
struct MainWindowDef {
  const char* title;  // never displayed
  double left, top, width, height;
  double pichookLeft, pichookTop, pichookWidth, pichookHeight;
  int timerIntervalMs;
};

// The main window's drawing state as the program sets it, the same in both
// backends: the background colour, the current position (twips) and the
// font, which until a tick sets them are the window's defaults (the classic
// dialog size, 8.25 points, not bold).
struct DrawState {
  Colour back = kWhite;
  double x = 0, y = 0;
  double fontPoints = 8.25;
  bool fontBold = false;
};

enum class ControlKind { Picture, Label, Line, CommandButton };

struct FontDef {
  const char* face;
  double points;
  int weight;   // 400 normal, 700 bold
  int charset;  // 238: Central European
  bool italic, underline, strikethrough;
};

inline constexpr Colour kDefaultColour = 0xFFFFFFFFu;  // the system's own

struct ControlDef {
  ControlKind kind;
  const char* name;
  int index;  // within a control array, else 0
  // Relative to the client area. Lines: from (left, top) to (width, height)
  // as end point.
  double left, top, width, height;
  const char* text;  // UTF-8
  Colour colour;     // text or line colour; kDefaultColour for the system's
  const FontDef* font;  // nullptr: the window's default font
  int lineWidthPx;
  bool isDefault, isCancel;
  // -1: takes no part in the tab order. Labels never take the focus: Tab
  // passes over them to the next control that can.
  int tabIndex;
  // What a screen reader calls a control that shows no text (a picture);
  // the others are called by their text.
  const char* accessibleName = nullptr;
};

// A fixed dialog-like window.
struct FormDef {
  const char* name;
  const char* title;
  double clientWidth, clientHeight;
  const unsigned char* icon;  // .ico bytes
  std::size_t iconSize;
  const ControlDef* controls;  // in drawing order
  std::size_t controlCount;
};

}  // namespace tarmolin
