/*
 * Tells the user once, on stderr and if possible as a desktop notification, that no tray is there
 * to show the icon. The constructor starts a single-shot timer, and a session bus that goes away
 * also triggers a check. Check counts a tray as present when the tracker reports a
 * StatusNotifierItem host or an X11 window owns the screen's XEmbed tray selection. Tell sets
 * told_ before saying anything, so later checks do nothing.
 */
#include "platform/qt/qt_no_tray_notice.h"

#include <xcb/xcb.h>

#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/qt/qt_dbus.h"

namespace tarmolin::qt {

namespace {
// The screen the display name picks (":0.1" is screen 1), as the tray
// selection is per screen.
int ScreenNumber() {
  // No DISPLAY means screen 0. For "host:0.1" the last colon leads to ".1", giving 1; ":0" has no
  // dot and gives 0.
  const char* display = std::getenv("DISPLAY");
  if (!display) return 0;
  const char* colon = std::strrchr(display, ':');
  const char* dot = colon ? std::strchr(colon, '.') : nullptr;
  return dot ? std::atoi(dot + 1) : 0;
}
}  // namespace

const char* const NoTrayNotice::kSummary = "Tarmolin nie widzi zasobnika systemowego";
const char* const NoTrayNotice::kBody =
    "Licznik działa, ale pulpit nie ma zasobnika systemowego (obszaru "
    "powiadomień), w którym mógłby pokazać swoją ikonę. Ikona pokaże się "
    "sama, gdy tylko zasobnik się pojawi. W GNOME zainstaluj i włącz "
    "rozszerzenie AppIndicator (w Debianie: pakiet "
    "gnome-shell-extension-appindicator).";
const char* const NoTrayNotice::kLine =
    "tarmolin: brak zasobnika systemowego (obszaru powiadomień), więc ikona "
    "licznika nie ma gdzie się wyświetlić; licznik działa dalej, a ikona pokaże "
    "się, gdy tylko zasobnik się pojawi. W GNOME zainstaluj i włącz "
    "rozszerzenie AppIndicator (w Debianie: pakiet "
    "gnome-shell-extension-appindicator).";

bool XEmbedTrayPresent() {
  // The X11 native interface is null off the xcb platform, so on Wayland this returns false.
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return false;
  // For screen 0 the name is "_NET_SYSTEM_TRAY_S0".
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(ScreenNumber());
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 1, static_cast<std::uint16_t>(name.size()), name.c_str()), nullptr);
  if (!atom) return false;
  const xcb_atom_t selection = atom->atom;
  // xcb replies are malloc'd and owned by the caller, so the atom is copied out before the free.
  std::free(atom);
  // only_if_exists: no atom means no tray ever claimed it.
  if (selection == XCB_ATOM_NONE) return false;
  xcb_get_selection_owner_reply_t* owner =
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
  // A failed request (null reply) counts as no owner.
  const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return owned;
}

NoTrayNotice::NoTrayNotice(const TrayHostTracker& tracker,
                           std::function<void(std::string_view)> say, int waitMs)
    : tracker_(tracker), say_(std::move(say)) {
  timer_.setSingleShot(true);
  timer_.setInterval(waitMs);
  // The single timeout runs Check once, waitMs after construction.
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Check(); });
  timer_.start();
  // A bus that goes away checks at once instead of waiting for the timer.
  QObject::connect(&tracker, &TrayHostTracker::Changed, this, [this] {
    if (tracker_.Current() == TrayHostTracker::Host::BusGone) Check();
  });
}

void NoTrayNotice::Check() {
  // A watcher alone is no tray: a host must have registered with it.
  if (told_ || tracker_.Current() == TrayHostTracker::Host::StatusNotifier ||
      XEmbedTrayPresent())
    return;
  Tell();
}

void NoTrayNotice::Tell() {
  if (told_) return;
  told_ = true;
  say_(kLine);
  // With the bus gone no notification can be sent, so the stderr line is all the user gets.
  if (tracker_.Current() == TrayHostTracker::Host::BusGone) return;
  // Only a notification server already running gets it: none is started
  // for this, and its answer is not waited for.
  QDBusMessage notify = QDBusMessage::createMethodCall(
      L1(kNotifications), L1(kNotificationsPath), L1(kNotifications), QStringLiteral("Notify"));
  const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("tarmolin")},
                          {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))}};
  // Notify's arguments in order are app name, replaces id 0 (a new notification), icon, summary,
  // body, no actions, hints, and -1 for the server's own timeout.
  notify << QStringLiteral("Tarmolin") << 0u << QStringLiteral("tarmolin")
         << QString::fromUtf8(kSummary) << QString::fromUtf8(kBody) << QStringList() << hints
         << -1;
  notify.setAutoStartService(false);
  // Sent without waiting for a reply.
  QDBusConnection(tracker_.Bus()).send(notify);
}

}  // namespace tarmolin::qt
