// Pointer-sized handles for Qt windows and icons, so the shared code can
// pass them around like the OS's handles. Unknown handles find nothing.
#pragma once

#include <QIcon>
#include <QObject>

#include "platform/platform.h"

namespace tarmolin::qt {

Handle RegisterWindow(QObject* window);
void ForgetWindow(Handle h);
QObject* FindWindow(Handle h);

Handle RegisterIcon(const QIcon& icon);
void ReleaseIcon(Handle h);
// A null icon for an unknown or released handle.
QIcon FindIcon(Handle h);
std::size_t LiveIconCount();

}  // namespace tarmolin::qt
