#!/usr/bin/python3
"""A tray host's part in a long run: on every NewIcon of the item, its
IconPixmap is fetched, as Plasma and Xfce fetch it on each change. Writes
the number of pictures lists fetched to COUNT_FILE after each one.

Usage: sni_fetch.py BUS_NAME COUNT_FILE
"""
import os
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

name, count_file = sys.argv[1], sys.argv[2]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
fetched = 0
busy = False
again = False


def fetch():
    global busy
    busy = True
    bus.call(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
             GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "IconPixmap")),
             None, Gio.DBusCallFlags.NONE, 5000, None, done)


def done(source, result):
    global busy, again, fetched
    busy = False
    try:
        source.call_finish(result)
        fetched += 1
        # Replaced whole, so that a reader never sees it half written.
        with open(count_file + ".new", "w") as f:
            f.write(f"{fetched}\n")
        os.replace(count_file + ".new", count_file)
    except GLib.Error:
        pass
    # A change that came during the fetch is fetched once more, as hosts
    # that debounce do.
    if again:
        again = False
        fetch()


def changed(*_):
    global again
    if busy:
        again = True
    else:
        fetch()


bus.signal_subscribe(name, "org.kde.StatusNotifierItem", "NewIcon", "/StatusNotifierItem",
                     None, Gio.DBusSignalFlags.NONE, changed)
GLib.MainLoop().run()
