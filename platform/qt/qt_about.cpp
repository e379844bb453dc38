#include "platform/qt/qt_about.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/form_layout.h"
#include "platform/qt/qt_handles.h"
#include "platform/qt/qt_screen.h"
#include "platform/window_def.h"

namespace tarmolin::qt {

namespace {

QRect ToQRect(const PxRect& r) { return QRect(r.left, r.top, r.width, r.height); }

// The picture as a tab stop: a label shows no focus of its own, so it
// draws the style's focus frame round itself while it has the focus.
class Picture final : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QLabel::paintEvent(e);
    if (!hasFocus()) return;
    QPainter p(this);
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, &p, this);
  }
};

class Dialog final : public QDialog {
 public:
  Dialog(const FormDef& def, FormEvents& events)
      : layout_(LayOut(def, static_cast<int>(std::lround(ScreenDpi().y)))), events_(events) {
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromUtf8(def.title));
    setFixedSize(layout_.clientWidth, layout_.clientHeight);
    setObjectName(QString::fromUtf8(def.name));
    // The classic dialog face and size (8 pt, Arial metrics): the labels'
    // boxes are fixed and were laid out for it; larger desktop defaults
    // would cut the disclaimer off.
    QFont dialogFont;
    dialogFont.setFamilies(ArialMetricFamilies());
    dialogFont.setPointSizeF(8.25);
    setFont(dialogFont);

    QImage icon32;
    QIcon windowIcon;
    {
      QImage all;
      all.loadFromData(def.icon, static_cast<int>(def.iconSize), "ICO");
      windowIcon.addPixmap(QPixmap::fromImage(all));
      icon32 = all;
    }
    setWindowIcon(windowIcon);

    std::vector<std::pair<int, QWidget*>> tabStops;
    for (const LaidOutControl& l : layout_.controls) {
      const ControlDef& c = *l.def;
      const QRect box = ToQRect(l.rect);
      QWidget* w = nullptr;
      switch (c.kind) {
        case ControlKind::Picture: {
          auto* pic = new Picture(this);
          pic->setPixmap(QPixmap::fromImage(icon32));
          // Sizes itself to its picture.
          pic->setGeometry(QRect(box.topLeft(), icon32.size()));
          w = pic;
          break;
        }
        case ControlKind::Label: {
          auto* label = new QLabel(QString::fromUtf8(c.text), this);
          label->setWordWrap(true);
          label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
          label->setGeometry(box);
          if (c.colour != kDefaultColour) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, ToQColor(c.colour));
            label->setPalette(pal);
          }
          if (c.font) {
            QFont f;
            f.setFamilies(QStringList{QString::fromUtf8(c.font->face)} + ArialMetricFamilies());
            f.setPointSizeF(c.font->points);
            f.setWeight(static_cast<QFont::Weight>(c.font->weight));
            f.setItalic(c.font->italic);
            f.setUnderline(c.font->underline);
            f.setStrikeOut(c.font->strikethrough);
            label->setFont(f);
          }
          w = label;
          break;
        }
        case ControlKind::Line:
          break;  // drawn in paintEvent, in definition order
        case ControlKind::CommandButton: {
          auto* button = new QPushButton(QString::fromUtf8(c.text), this);
          button->setGeometry(box);
          // Enter presses the focused button (WWW too), else the default
          // one, as in a Windows dialog.
          button->setDefault(c.isDefault);
          button->setAutoDefault(true);
          const std::string name = c.name;
          QObject::connect(button, &QPushButton::clicked, this,
                           [this, name] { events_.Click(name); });
          if (c.isCancel) cancel_ = name;
          if (c.isDefault) first_ = button;
          w = button;
          break;
        }
      }
      if (!w) continue;
      w->setObjectName(QString::fromUtf8(c.name));
      if (c.accessibleName) w->setAccessibleName(QString::fromUtf8(c.accessibleName));
      // Labels never take the focus; buttons and the picture do, by Tab
      // only for the picture, which a click has nothing to do with.
      if (c.kind != ControlKind::Label && c.tabIndex >= 0) {
        if (c.kind == ControlKind::Picture) w->setFocusPolicy(Qt::TabFocus);
        tabStops.emplace_back(c.tabIndex, w);
      } else {
        w->setFocusPolicy(Qt::NoFocus);
      }
    }
    std::sort(tabStops.begin(), tabStops.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < tabStops.size(); ++i)
      QWidget::setTabOrder(tabStops[i - 1].second, tabStops[i].second);
    if (!first_ && !tabStops.empty()) first_ = tabStops.front().second;

    // Centred on the screen each time the window is loaded.
    if (const QScreen* s = QGuiApplication::primaryScreen()) {
      QRect r(QPoint(0, 0), size());
      r.moveCenter(s->availableGeometry().center());
      move(r.topLeft());
    }
  }

  void ShowNow() {
    UsePendingActivationToken();
    show();
    raise();
    activateWindow();
    if (first_ && !focusWidget()) first_->setFocus();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (const LaidOutControl& l : layout_.controls)
      if (l.def->kind == ControlKind::Line) p.fillRect(ToQRect(l.rect), ToQColor(l.def->colour));
  }

  // Esc, and closing through the frame, act as the cancel button.
  void reject() override {
    if (!cancel_.empty()) events_.Click(cancel_);
    else QDialog::reject();
  }

 private:
  const FormLayout layout_;
  FormEvents& events_;
  std::string cancel_;
  QWidget* first_ = nullptr;
};

class QtForm final : public Form {
 public:
  QtForm(const FormDef& def, FormEvents& events)
      : dialog_(new Dialog(def, events)), handle_(RegisterWindow(dialog_)) {}
  ~QtForm() override {
    ForgetWindow(handle_);
    if (dialog_) dialog_->deleteLater();
  }
  Handle hWnd() const override { return dialog_ ? handle_ : 0; }
  void Show() override {
    if (dialog_) dialog_->ShowNow();
  }
  bool IsOpen() const override { return dialog_ && dialog_->isVisible(); }
  void Unload() override {
    if (!dialog_) return;
    dialog_->hide();
    // Unload may come from a click inside the window itself.
    dialog_->deleteLater();
    dialog_ = nullptr;
  }

 private:
  QPointer<Dialog> dialog_;
  Handle handle_;
};

}  // namespace

std::unique_ptr<Form> QtFormFactory::Load(const FormDef& def, FormEvents& events) {
  return std::make_unique<QtForm>(def, events);
}

}  // namespace tarmolin::qt
