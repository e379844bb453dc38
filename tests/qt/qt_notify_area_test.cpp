// The Linux notification-area layer: the record's three operations, the
// tooltip, and what a StatusNotifierItem host's activations become.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStyleHints>
#include <cstring>

#include "platform/qt/qt_handles.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_tray.h"
#include "tray/frm_main.h"

namespace tarmolin {
namespace {

// Stands in for pichook: records the callback messages posted to it.
class Receiver final : public QObject {
 public:
  // Each tray callback posted to the receiver, as message and lParam in arrival order; Deliver
  // drains it.
  std::vector<std::pair<std::uint32_t, std::intptr_t>> got;
  // Only tray callback events are recorded and consumed by returning true; every other event goes
  // on to QObject's own handling.
  bool event(QEvent* e) override {
    if (e->type() != qt::TrayMessageEvent::Kind()) return QObject::event(e);
    const auto* m = static_cast<qt::TrayMessageEvent*>(e);
    got.emplace_back(m->message, m->lParam);
    return true;
  }
};

// Builds the record for window hWnd, id 1, asking for the callback message, icon and tooltip
// together.
TrayData Record(Handle hWnd, Handle icon) {
  TrayData d{};
  d.cbSize = sizeof d;
  d.hWnd = hWnd;
  d.uID = 1;
  d.uFlags = kNifMessage | kNifIcon | kNifTip;
  d.uCallbackMessage = kWmMouseMove;
  d.hIcon = icon;
  // The tip buffer is first filled with spaces, then kTooltip is copied with its terminating nul,
  // so the tooltip must stop at the nul and not show the trailing spaces.
  std::memset(d.szTip, ' ', sizeof d.szTip);
  const char* tip = kTooltip;
  std::memcpy(d.szTip, tip, std::strlen(tip) + 1);
  return d;
}

class NotifyAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The receiver is given a window handle so that activations posted to that handle reach it;
    // TearDown forgets the handle and releases the icon.
    hWnd_ = qt::RegisterWindow(&receiver_);
    QImage img(32, 32, QImage::Format_RGB32);
    img.fill(Qt::red);
    icon_ = qt::RegisterIcon(QIcon(QPixmap::fromImage(img)));
  }
  void TearDown() override {
    qt::ForgetWindow(hWnd_);
    qt::ReleaseIcon(icon_);
  }
  // The mouse message numbers posted since the last call; each arrives as
  // the record's callback message.
  std::vector<std::intptr_t> Deliver() {
    // Posted events are only queued, so they are delivered to the receiver now, before it is read.
    QCoreApplication::sendPostedEvents(&receiver_);
    std::vector<std::intptr_t> numbers;
    for (const auto& [message, number] : receiver_.got) {
      EXPECT_EQ(message, kWmMouseMove) << number;
      numbers.push_back(number);
    }
    // Cleared so that each call returns only what arrived since the previous one.
    receiver_.got.clear();
    return numbers;
  }
  Receiver receiver_;
  Handle hWnd_ = 0, icon_ = 0;
};

TEST_F(NotifyAreaTest, OperationsNameTheIconByWindowAndId) {
  qt::QtNotifyArea tray;
  TrayData d = Record(hWnd_, icon_);
  // The icon is found by window and id together: Modify before Add fails, a second Add fails, and
  // id 2 on the same window matches nothing.
  EXPECT_FALSE(tray.Notify(kNimModify, d));  // not added yet
  ASSERT_TRUE(tray.Notify(kNimAdd, d));
  EXPECT_FALSE(tray.Notify(kNimAdd, d));     // already there
  ASSERT_NE(tray.Icon(), nullptr);
  EXPECT_EQ(tray.Icon()->toolTip(), QString::fromUtf8("Tarmolin - tyle minut twój komputer \"chodzi\""));
  EXPECT_FALSE(tray.Icon()->icon().isNull());
  TrayData other = d;
  other.uID = 2;
  EXPECT_FALSE(tray.Notify(kNimModify, other));
  EXPECT_FALSE(tray.Notify(kNimDelete, other));
  EXPECT_TRUE(tray.Notify(kNimModify, d));
  EXPECT_TRUE(tray.Notify(kNimDelete, d));
  EXPECT_EQ(tray.Icon(), nullptr);
  EXPECT_FALSE(tray.Notify(kNimDelete, d));
}

TEST_F(NotifyAreaTest, ActivationsBecomeTheShellsMouseMessages) {
  qt::QtNotifyArea tray;
  ASSERT_TRUE(tray.Notify(kNimAdd, Record(hWnd_, icon_)));
  QSystemTrayIcon* icon = tray.Icon();
  // With a 60-second interval, the second Trigger falls inside it and becomes 515, the
  // double-click number, followed by 514; the third starts a new click.
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(60000);
  emit icon->activated(QSystemTrayIcon::Trigger);
  EXPECT_EQ(Deliver(), (std::vector<std::intptr_t>{513, 514}));
  emit icon->activated(QSystemTrayIcon::Trigger);  // the second of a double-click
  EXPECT_EQ(Deliver(), (std::vector<std::intptr_t>{515, 514}));
  emit icon->activated(QSystemTrayIcon::Trigger);  // a third starts anew
  EXPECT_EQ(Deliver(), (std::vector<std::intptr_t>{513, 514}));
  emit icon->activated(QSystemTrayIcon::Context);
  EXPECT_EQ(Deliver(), (std::vector<std::intptr_t>{516, 517}));
  emit icon->activated(QSystemTrayIcon::DoubleClick);
  EXPECT_EQ(Deliver(), (std::vector<std::intptr_t>{515, 514}));
  // With an interval of 0, no two Triggers can pair, so each one gives 513 then 514.
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(0);
  emit icon->activated(QSystemTrayIcon::Trigger);
  emit icon->activated(QSystemTrayIcon::Trigger);  // too slow for a double-click
  EXPECT_EQ(Deliver(), (std::vector<std::intptr_t>{513, 514, 513, 514}));
}

TEST_F(NotifyAreaTest, MessagesGoToTheNamedWindowOnlyWhileItExists) {
  qt::QtNotifyArea tray;
  // The handle offset by 999 was never registered, so the activation finds no receiver and posts
  // nothing.
  ASSERT_TRUE(tray.Notify(kNimAdd, Record(hWnd_ + 999, icon_)));
  emit tray.Icon()->activated(QSystemTrayIcon::Context);
  EXPECT_TRUE(Deliver().empty());  // no such window: nothing, no crash
}

}  // namespace
}  // namespace tarmolin

