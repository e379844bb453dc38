/*
 * Reports the primary screen's logical DPI, with 96 for any missing or non-positive value, and
 * holds one pending activation token that the next UsePendingActivationToken puts into the
 * environment.
 */
#include "platform/qt/qt_screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <utility>

namespace tarmolin::qt {

Dpi ScreenDpi() {
  const QScreen* s = QGuiApplication::primaryScreen();
  const auto positive = [](double v) { return v > 0 ? v : 96.0; };
  if (!s) return {96.0, 96.0};
  return {positive(s->logicalDotsPerInchX()), positive(s->logicalDotsPerInchY())};
}

namespace {
QString& PendingToken() {
  static QString token;
  return token;
}
}  // namespace

void SetPendingActivationToken(const QString& token) { PendingToken() = token; }

void UsePendingActivationToken() {
  // exchange empties the slot, so each token is exported at most once.
  QString token = std::exchange(PendingToken(), QString());
  if (!token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

}  // namespace tarmolin::qt
