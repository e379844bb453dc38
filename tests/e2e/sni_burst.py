#!/usr/bin/python3
# A burst of oversized calls to the item's menu, 64 in flight at a time:
# 100,000 ids, 20,000 property names, 100,000 events. Usage: sni_burst.py NAME
import sys

from gi.repository import Gio, GLib

MENU = ("/MenuBar", "com.canonical.dbusmenu")
IDS = list(range(100_000))
NAMES = [f"property-{i}" for i in range(20_000)]
CALLS = [
    ("GetGroupProperties", GLib.Variant("(aias)", (IDS, NAMES))),
    ("AboutToShowGroup", GLib.Variant("(ai)", (IDS,))),
    ("EventGroup", GLib.Variant("(a(isvu))", ([(i, "hovered", GLib.Variant("i", 0), 0)
                                               for i in range(100_000)],))),
    ("GetLayout", GLib.Variant("(iias)", (0, -1, NAMES))),
]


def main():
    name = sys.argv[1]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    pending = [0]

    def done(conn, res, _):
        try:
            conn.call_finish(res)
        except GLib.Error:
            pass  # a refusal is an answer too
        pending[0] -= 1
        if pending[0] == 0:
            loop.quit()

    for n in range(64):
        method, args = CALLS[n % len(CALLS)]
        pending[0] += 1
        bus.call(name, MENU[0], MENU[1], method, args, None,
                 Gio.DBusCallFlags.NO_AUTO_START, 120_000, None, done, None)
    loop.run()
    print("burst answered")


if __name__ == "__main__":
    sys.exit(main())
