#!/usr/bin/python3
"""Hostile calls to the program's tray item and its menu, as any process of
the same user can make them: every method with wrong signatures, missing
and extra arguments, unknown ids, huge arrays, and a flood of messages sent
without waiting. Each call must get the answer the table says (an error, or
a reply of the given shape) and the program must keep answering.

Usage: sni_hostile.py BUS_NAME   (prints one line a case; status 1 on a
mismatch)
"""
import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

ITEM = ("/StatusNotifierItem", "org.kde.StatusNotifierItem")
MENU = ("/MenuBar", "com.canonical.dbusmenu")
PROPS = "org.freedesktop.DBus.Properties"
ERR = "error"  # any D-Bus error reply


def V(sig, *args):
    return GLib.Variant("(" + sig + ")", args)


def event(i, name="clicked"):
    return (i, name, GLib.Variant("i", 0), 0)


HUGE = 2_000_000
# (what, object, interface, method, arguments, expected)
# expected: ERR, or a function of the unpacked reply that must be true.
CASES = [
    # --- the item's methods: (ii) only, Scroll (is)
    *[(f"{m} {s or 'no args'}", ITEM[0], ITEM[1], m, V(s, *a) if s else None, ERR)
      for m in ("Activate", "SecondaryActivate", "ContextMenu")
      for s, a in (("", ()), ("i", (1,)), ("iii", (1, 2, 3)), ("ss", ("a", "b")),
                   ("uu", (1, 2)), ("ai", ([1],)), ("(ii)", ((1, 2),)))],
    ("Scroll no args", *ITEM, "Scroll", None, ERR),
    ("Scroll ii", *ITEM, "Scroll", V("ii", 1, 2), ERR),
    ("Scroll si", *ITEM, "Scroll", V("si", "x", 1), ERR),
    ("Scroll isx", *ITEM, "Scroll", V("isx", 1, "vertical", 3), ERR),
    ("Scroll is", *ITEM, "Scroll", V("is", 5, "vertical"), lambda r: r == ()),
    # --- ProvideXdgActivationToken (s): taken, whatever its size
    ("ProvideXdgActivationToken no args", *ITEM, "ProvideXdgActivationToken", None, ERR),
    ("ProvideXdgActivationToken i", *ITEM, "ProvideXdgActivationToken", V("i", 1), ERR),
    ("ProvideXdgActivationToken s", *ITEM, "ProvideXdgActivationToken", V("s", "t0k3n"),
     lambda r: r == ()),
    ("ProvideXdgActivationToken huge", *ITEM, "ProvideXdgActivationToken",
     V("s", "x" * HUGE), lambda r: r == ()),
    ("unknown item method", *ITEM, "Explode", V("i", 1), ERR),
    # --- properties of both objects
    ("Get no args", ITEM[0], PROPS, "Get", None, ERR),
    ("Get ii", ITEM[0], PROPS, "Get", V("ii", 1, 2), ERR),
    ("Get unknown property", ITEM[0], PROPS, "Get", V("ss", ITEM[1], "Nope"), ERR),
    ("Get unknown interface", ITEM[0], PROPS, "Get", V("ss", "org.example.Nope", "Id"), ERR),
    ("Get extra arg", ITEM[0], PROPS, "Get", V("sss", ITEM[1], "Id", "x"), ERR),
    ("Get Id", ITEM[0], PROPS, "Get", V("ss", ITEM[1], "Id"), lambda r: r == ("tarmolin",)),
    ("Get IconPixmap", ITEM[0], PROPS, "Get", V("ss", ITEM[1], "IconPixmap"),
     lambda r: len(r[0]) >= 1 and r[0][0][0] > 0),
    ("Set read-only", ITEM[0], PROPS, "Set", V("ssv", ITEM[1], "Id", GLib.Variant("s", "x")), ERR),
    ("GetAll i", ITEM[0], PROPS, "GetAll", V("i", 1), ERR),
    ("GetAll item", ITEM[0], PROPS, "GetAll", V("s", ITEM[1]),
     lambda r: {"Id", "IconPixmap", "ToolTip", "Menu", "Status", "Category",
                "Title", "ItemIsMenu", "WindowId", "IconName"} <= set(r[0])),
    ("GetAll menu", MENU[0], PROPS, "GetAll", V("s", MENU[1]),
     lambda r: {"Version", "Status", "TextDirection", "IconThemePath"} <= set(r[0])),
    ("Get menu unknown", MENU[0], PROPS, "Get", V("ss", MENU[1], "Nope"), ERR),
    # --- GetLayout (iias)
    ("GetLayout no args", *MENU, "GetLayout", None, ERR),
    ("GetLayout ii", *MENU, "GetLayout", V("ii", 0, -1), ERR),
    ("GetLayout iiai", *MENU, "GetLayout", V("iiai", 0, -1, [1]), ERR),
    ("GetLayout iiasi", *MENU, "GetLayout", V("iiasi", 0, -1, [], 1), ERR),
    ("GetLayout sis", *MENU, "GetLayout", V("sis", "0", -1, "x"), ERR),
    ("GetLayout unknown id", *MENU, "GetLayout", V("iias", 99, -1, []), ERR),
    ("GetLayout negative id", *MENU, "GetLayout", V("iias", -7, -1, []), ERR),
    ("GetLayout root", *MENU, "GetLayout", V("iias", 0, -1, []),
     lambda r: [c[1]["label"] for c in r[1][2]] == ["O programie", "Zamknij program"]),
    # --- GetGroupProperties (aias)
    ("GetGroupProperties no args", *MENU, "GetGroupProperties", None, ERR),
    ("GetGroupProperties ai", *MENU, "GetGroupProperties", V("ai", [1]), ERR),
    ("GetGroupProperties asas", *MENU, "GetGroupProperties", V("asas", ["1"], []), ERR),
    ("GetGroupProperties a(ii)as", *MENU, "GetGroupProperties", V("a(ii)as", [(1, 2)], []), ERR),
    ("GetGroupProperties aiasi", *MENU, "GetGroupProperties", V("aiasi", [1], [], 1), ERR),
    ("GetGroupProperties i", *MENU, "GetGroupProperties", V("i", 1), ERR),
    ("GetGroupProperties unknown ids", *MENU, "GetGroupProperties",
     V("aias", [99, -1, 2**31 - 1, -2**31], []), lambda r: r == ([],)),
    ("GetGroupProperties huge", *MENU, "GetGroupProperties",
     V("aias", [1, 2, 5] * (HUGE // 3), []), lambda r: sorted(e[0] for e in r[0]) == [1, 2]),
    # --- GetProperty (is)
    ("GetProperty no args", *MENU, "GetProperty", None, ERR),
    ("GetProperty i", *MENU, "GetProperty", V("i", 1), ERR),
    ("GetProperty si", *MENU, "GetProperty", V("si", "label", 1), ERR),
    ("GetProperty iss", *MENU, "GetProperty", V("iss", 1, "label", "x"), ERR),
    ("GetProperty unknown id", *MENU, "GetProperty", V("is", 42, "label"), ERR),
    ("GetProperty unknown name", *MENU, "GetProperty", V("is", 1, "nope"), ERR),
    ("GetProperty label", *MENU, "GetProperty", V("is", 2, "label"),
     lambda r: r == ("Zamknij program",)),
    # --- Event (isvu)
    ("Event no args", *MENU, "Event", None, ERR),
    ("Event isv", *MENU, "Event", V("isv", 2, "clicked", GLib.Variant("i", 0)), ERR),
    ("Event isvuu", *MENU, "Event", V("isvuu", 2, "clicked", GLib.Variant("i", 0), 0, 0), ERR),
    ("Event isvs", *MENU, "Event", V("isvs", 2, "clicked", GLib.Variant("i", 0), "x"), ERR),
    ("Event a(isvu)", *MENU, "Event", V("a(isvu)", [event(2)]), ERR),
    ("Event ai", *MENU, "Event", V("ai", [2]), ERR),
    ("Event unknown id", *MENU, "Event", V("isvu", *event(42)), lambda r: r == ()),
    ("Event negative id", *MENU, "Event", V("isvu", *event(-1)), lambda r: r == ()),
    ("Event hovered", *MENU, "Event", V("isvu", *event(2, "hovered")), lambda r: r == ()),
    # --- EventGroup (a(isvu))
    ("EventGroup no args", *MENU, "EventGroup", None, ERR),
    ("EventGroup ai", *MENU, "EventGroup", V("ai", [1]), ERR),
    ("EventGroup i", *MENU, "EventGroup", V("i", 1), ERR),
    ("EventGroup a(isv)", *MENU, "EventGroup", V("a(isv)", [(2, "clicked", GLib.Variant("i", 0))]), ERR),
    ("EventGroup a(iiii)", *MENU, "EventGroup", V("a(iiii)", [(2, 0, 0, 0)]), ERR),
    ("EventGroup a(isvu)i", *MENU, "EventGroup", V("a(isvu)i", [event(2)], 1), ERR),
    ("EventGroup isvu", *MENU, "EventGroup", V("isvu", *event(2)), ERR),
    ("EventGroup unknown ids", *MENU, "EventGroup", V("a(isvu)", [event(42), event(-3), event(42)]),
     lambda r: sorted(r[0]) == [-3, 42]),
    ("EventGroup huge unknown", *MENU, "EventGroup",
     V("a(isvu)", [event(99, "hovered")] * 200_000), lambda r: r == ([99],)),
    ("EventGroup empty", *MENU, "EventGroup", V("a(isvu)", []), lambda r: r == ([],)),
    # --- AboutToShow (i), AboutToShowGroup (ai)
    ("AboutToShow no args", *MENU, "AboutToShow", None, ERR),
    ("AboutToShow s", *MENU, "AboutToShow", V("s", "0"), ERR),
    ("AboutToShow ii", *MENU, "AboutToShow", V("ii", 0, 0), ERR),
    ("AboutToShow unknown id", *MENU, "AboutToShow", V("i", 42), ERR),
    ("AboutToShow root", *MENU, "AboutToShow", V("i", 0), lambda r: r == (False,)),
    ("AboutToShowGroup no args", *MENU, "AboutToShowGroup", None, ERR),
    ("AboutToShowGroup i", *MENU, "AboutToShowGroup", V("i", 0), ERR),
    ("AboutToShowGroup as", *MENU, "AboutToShowGroup", V("as", ["0"]), ERR),
    ("AboutToShowGroup aii", *MENU, "AboutToShowGroup", V("aii", [0], 1), ERR),
    ("AboutToShowGroup huge", *MENU, "AboutToShowGroup", V("ai", [7, 0, 1] * (HUGE // 3)),
     lambda r: r == ([], [7])),
    ("unknown menu method", *MENU, "Explode", None, ERR),
    # --- paths and interfaces the program does not have
    ("unknown path", "/Nope", ITEM[1], "Activate", V("ii", 0, 0), ERR),
    ("menu method on the item", ITEM[0], MENU[1], "GetLayout", V("iias", 0, -1, []), ERR),
]


def call(bus, name, path, iface, method, args):
    try:
        reply = bus.call_sync(name, path, iface, method, args, None,
                              Gio.DBusCallFlags.NO_AUTO_START, 60_000, None)
        return reply.unpack()
    except GLib.Error as e:
        return ERR, Gio.DBusError.get_remote_error(e) or e.message


def main():
    name = sys.argv[1]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bad = 0
    for what, path, iface, method, args, expected in CASES:
        got = call(bus, name, path, iface, method, args)
        is_err = isinstance(got, tuple) and len(got) == 2 and got[0] == ERR
        if expected == ERR:
            ok = is_err
            shown = got[1] if is_err else "a reply"
        else:
            try:
                ok = not is_err and bool(expected(got))
            except (LookupError, TypeError, ValueError):
                ok = False
            shown = got[1] if is_err else repr(got)[:80]
        print(f"{'ok  ' if ok else 'BAD '} {what}: {shown}")
        bad += not ok
        # Still there after each case.
        alive = call(bus, name, ITEM[0], PROPS, "Get", V("ss", ITEM[1], "Id"), )
        if alive != ("tarmolin",):
            print(f"BAD  the program stopped answering after: {what} ({alive})")
            return 1

    # A flood: 20,000 malformed and well-formed calls without waiting for
    # any answer, then one call that must be answered after all of them.
    flood = [(MENU, "EventGroup", V("ai", [1])), (MENU, "GetGroupProperties", V("i", 1)),
             (ITEM, "Activate", V("s", "x")), (MENU, "GetLayout", V("iias", 0, -1, [])),
             (MENU, "Event", V("isvu", *event(42)))]
    for n in range(20_000):
        (path, iface), method, args = flood[n % len(flood)]
        msg = Gio.DBusMessage.new_method_call(name, path, iface, method)
        if args is not None:
            msg.set_body(args)
        msg.set_flags(Gio.DBusMessageFlags.NO_REPLY_EXPECTED)
        bus.send_message(msg, Gio.DBusSendMessageFlags.NONE)
    bus.flush_sync(None)
    alive = call(bus, name, ITEM[0], PROPS, "Get", V("ss", ITEM[1], "Id"))
    ok = alive == ("tarmolin",)
    print(f"{'ok  ' if ok else 'BAD '} answers after a flood of 20000 calls: {alive}")
    bad += not ok
    print(f"{len(CASES)} cases, {bad} wrong")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
