/*
 * Two process-wide tables map handles, taken from one shared counter, to windows held through
 * QPointer, so a destroyed window reads as null, and to icons held by value.
 */
#include "platform/qt/qt_handles.h"

#include <QPointer>
#include <unordered_map>

namespace tarmolin::qt {

namespace {
// Handles are never reused within a run, so a stale one finds nothing.
Handle g_next = 0x1000;
std::unordered_map<Handle, QPointer<QObject>>& Windows() {
  static std::unordered_map<Handle, QPointer<QObject>> m;
  return m;
}
std::unordered_map<Handle, QIcon>& Icons() {
  static std::unordered_map<Handle, QIcon> m;
  return m;
}
}  // namespace

Handle RegisterWindow(QObject* window) {
  // Windows and icons share the counter, so a window handle and an icon handle are never equal.
  const Handle h = g_next++;
  Windows().emplace(h, window);
  return h;
}
void ForgetWindow(Handle h) { Windows().erase(h); }
QObject* FindWindow(Handle h) {
  const auto it = Windows().find(h);
  // A window destroyed without being forgotten is still listed, but QPointer then gives null.
  return it == Windows().end() ? nullptr : it->second.data();
}

Handle RegisterIcon(const QIcon& icon) {
  const Handle h = g_next++;
  Icons().emplace(h, icon);
  return h;
}
// Releasing an unknown handle erases nothing.
void ReleaseIcon(Handle h) { Icons().erase(h); }
QIcon FindIcon(Handle h) {
  const auto it = Icons().find(h);
  return it == Icons().end() ? QIcon() : it->second;
}
std::size_t LiveIconCount() { return Icons().size(); }

}  // namespace tarmolin::qt
