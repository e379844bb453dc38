/*
 * Serves the tray item's two D-Bus interfaces. ItemAdaptor reads properties from its
 * StatusNotifierItem and passes clicks to Requested with the caller's bus name. MenuAdaptor
 * answers dbusmenu queries from a fixed caption list, entry i being caption i-1; an unknown id
 * gets InvalidArgs through context_, whose QDBusContext holds the call. A click is queued on the
 * event loop, one at a time.
 */
#include "platform/qt/qt_sni_adaptors.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QTimer>
#include <set>
#include <utility>

#include "platform/qt/qt_dbus.h"
#include "platform/qt/qt_screen.h"
#include "platform/qt/qt_status_notifier.h"

namespace tarmolin::qt {

// --- ItemAdaptor --------------------------------------------------------------

ItemAdaptor::ItemAdaptor(StatusNotifierItem* item)
    : QDBusAbstractAdaptor(item), item_(item) {}

QString ItemAdaptor::Title() const { return item_->TitleText(); }

QString ItemAdaptor::IconAccessibleDesc() const { return item_->AccessibleText(); }

sni::Pixmaps ItemAdaptor::IconPixmap() const { return item_->Pixmaps(); }

sni::ToolTip ItemAdaptor::ToolTip() const {
  sni::ToolTip tip;
  tip.title = item_->TitleText();
  tip.text = item_->DescriptionText();
  return tip;
}

QDBusObjectPath ItemAdaptor::Menu() const {
  return QDBusObjectPath(QString::fromLatin1(kMenuPath));
}

void ItemAdaptor::Activate(int, int) {
  LogIncoming(item_->message());
  // The caller's bus name lets Requested tell GNOME Shell's host apart, whose Activate it turns
  // into DoubleActivate.
  item_->Requested(StatusNotifierItem::Request::Activate, item_->message().service());
}
void ItemAdaptor::SecondaryActivate(int, int) {
  LogIncoming(item_->message());
  item_->Requested(StatusNotifierItem::Request::SecondaryActivate, item_->message().service());
}
void ItemAdaptor::ContextMenu(int, int) {
  LogIncoming(item_->message());
  item_->Requested(StatusNotifierItem::Request::ContextMenu, item_->message().service());
}
// Scrolling is logged and otherwise ignored.
void ItemAdaptor::Scroll(int, const QString&) { LogIncoming(item_->message()); }
void ItemAdaptor::ProvideXdgActivationToken(const QString& token) {
  LogIncoming(item_->message());
  // A token is short; anything longer is no token, and is not kept.
  if (token.size() <= 256) SetPendingActivationToken(token);
}

// --- MenuAdaptor --------------------------------------------------------------

MenuAdaptor::MenuAdaptor(DBusObject* menuObject, std::vector<std::string> captions,
                         std::function<void(int)> chosen)
    : QDBusAbstractAdaptor(menuObject),
      context_(menuObject),
      captions_(std::move(captions)),
      chosen_(std::move(chosen)) {}

QVariantMap MenuAdaptor::Properties(int id) const {
  // The root carries only children-display, which tells the host it has entries to open.
  if (id == 0) return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
  // Callers pass only ids Known accepts, so for id >= 1 the index is 0..n-1: id 2 reads
  // captions_[1].
  return {
      {QStringLiteral("label"),
       QString::fromStdString(captions_[static_cast<std::size_t>(id - 1)])},
      {QStringLiteral("enabled"), true},
      {QStringLiteral("visible"), true},
  };
}

sni::MenuLayout MenuAdaptor::Layout(int id) const { return {id, Properties(id), {}}; }

uint MenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                            sni::MenuLayout& layout) {
  LogIncoming(context_->message());
  SawList(propertyNames.size());
  if (!Known(parentId)) {
    context_->sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such item"));
    // The error reply replaces this return value.
    return 0;
  }
  layout = Layout(parentId);
  // Depth 0 asks for the entry alone; any other depth on the root, -1 included, adds every item,
  // and items have no children of their own. With three captions, GetLayout(0, -1) gives the root
  // with children 1, 2 and 3.
  if (parentId == 0 && recursionDepth != 0)
    for (int id = 1; id <= static_cast<int>(captions_.size()); ++id)
      layout.children.push_back(QVariant::fromValue(Layout(id)));
  return 1;
}

sni::EntryPropertiesList MenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                         const QStringList& propertyNames) {
  LogIncoming(context_->message());
  SawList(ids.size() + propertyNames.size());
  // Each known entry once, however often it is asked for: the answer stays
  // small whatever the size of the question.
  std::set<int> wanted;
  for (int id : ids)
    if (Known(id)) wanted.insert(id);
  // An empty id list asks for every entry: with two captions, ids 0, 1 and 2. Unknown ids in a
  // non-empty list are dropped without an error.
  if (ids.isEmpty())
    for (int id = 0; Known(id); ++id) wanted.insert(id);
  sni::EntryPropertiesList out;
  for (int id : wanted) out.push_back({id, Properties(id)});
  return out;
}

QDBusVariant MenuAdaptor::GetProperty(int id, const QString& name) {
  LogIncoming(context_->message());
  // An unknown id and an unknown name end alike, in the no such property error.
  const QVariantMap props = Known(id) ? Properties(id) : QVariantMap{};
  const auto it = props.find(name);
  if (it == props.end()) {
    context_->sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such property"));
    return QDBusVariant(QVariant(0));
  }
  return QDBusVariant(*it);
}

void MenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
  LogIncoming(context_->message());
  Clicked(id, eventId);
}

QList<int> MenuAdaptor::EventGroup(const sni::MenuEvents& events) {
  LogIncoming(context_->message());
  SawList(events.size());
  std::set<int> unknown;
  for (const sni::MenuEvent& e : events) {
    if (!Known(e.id)) unknown.insert(e.id);
    else Clicked(e.id, e.eventId);
  }
  return {unknown.begin(), unknown.end()};
}

bool MenuAdaptor::AboutToShow(int id) {
  LogIncoming(context_->message());
  if (!Known(id)) context_->sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("no such item"));
  return false;  // the menu never changes
}

QList<int> MenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
  LogIncoming(context_->message());
  SawList(ids.size());
  std::set<int> unknown;
  for (int id : ids)
    if (!Known(id)) unknown.insert(id);
  // Unknown ids come back sorted and once each; the returned list of entries needing an update
  // stays empty.
  idErrors = {unknown.begin(), unknown.end()};
  return {};
}

void MenuAdaptor::Clicked(int id, const QString& eventId) {
  // Id 0, the root, is not a choice.
  if (eventId != QLatin1String("clicked") || id < 1 || !Known(id) || !chosen_) return;
  // One choice waits in the event loop at a time: a flood of clicks in
  // one go is one click.
  if (clickQueued_) return;
  clickQueued_ = true;
  // With this as context, Qt drops the queued call if the adaptor is destroyed first.
  QTimer::singleShot(0, this, [this, item = id - 1] {
    // Cleared before chosen_ runs, so a click processed while it runs can queue another.
    clickQueued_ = false;
    chosen_(item);
  });
}

}  // namespace tarmolin::qt
