#!/usr/bin/env python3
"""What a screen reader learns through AT-SPI (python3-pyatspi).

  a11y.py tray APP        each accessible of the desktop's process APP
                          (gnome-shell, plasmashell) whose name or
                          description holds "Tarmolin", one line each:
                          NAME <TAB> DESCRIPTION <TAB> X Y (its centre)
  a11y.py window TITLE    the controls of the window TITLE, one line each:
                          ROLE <TAB> NAME <TAB> "focused" or ""
"""
import sys

import pyatspi


def walk(acc, depth=0):
    yield acc
    if depth > 40:
        return
    try:
        count = acc.childCount
    except Exception:  # gone meanwhile
        return
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is not None:
            yield from walk(child, depth + 1)


def apps():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None:
            yield app


def one_line(text):
    return (text or "").replace("\n", "\\n").replace("\t", " ")


def tray(name):
    for app in apps():
        if app.name != name:
            continue
        for acc in walk(app):
            try:
                text, desc = acc.name or "", acc.description or ""
            except Exception:
                continue
            if "Tarmolin" not in text + desc:
                continue
            try:
                x, y, w, h = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                spot = "%d %d" % (x + w // 2, y + h // 2)
            except Exception:
                spot = ""
            print("%s\t%s\t%s" % (one_line(text), one_line(desc), spot))


def window(title):
    for app in apps():
        for i in range(app.childCount):
            win = app.getChildAtIndex(i)
            if win is None or win.name != title:
                continue
            for acc in walk(win):
                if acc is win:
                    continue
                focused = acc.getState().contains(pyatspi.STATE_FOCUSED)
                print("%s\t%s\t%s" % (acc.getRoleName(), one_line(acc.name),
                                      "focused" if focused else ""))
            return


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("tray", "window"):
        sys.exit(__doc__)
    {"tray": tray, "window": window}[sys.argv[1]](sys.argv[2])
