#include "about/frm_about.h"

#include "data/embedded.h"

namespace tarmolin {

namespace {

constexpr FontDef kTitleFont{"MS Sans Serif", 13.5, 700, 238, false, false, false};
constexpr Colour kBlack = 0x000000;
constexpr Colour kGrey = 0x808080;

// In drawing order; tab order is given by tabIndex.
const ControlDef kControls[] = {
    // A tab stop, as a picture box is: the keyboard reaches everything a
    // screen reader can name, the stop sign included.
    {ControlKind::Picture, "picIcon", 0, 240, 240, 480, 480, "", kDefaultColour, nullptr, 0, false, false, 1,
     "Znak STOP"},
    {ControlKind::Label, "lblTitle", 0, 1050, 240, 3885, 480, "Tarmolin", kBlack, &kTitleFont, 0, false, false, 4},
    {ControlKind::Label, "lblVersion", 0, 1050, 780, 3885, 225, "wersja 2.0", kDefaultColour, nullptr, 0, false, false, 5},
    {ControlKind::Label, "lblDescription", 0, 1050, 1125, 3885, 1170,
     "Program obok zegara wyświetla cyferkę, która oznacza, ile minut chodzi komputer",
     kBlack, nullptr, 0, false, false, 2},
    {ControlKind::Line, "Line1", 1, 90, 2445, 5654, 2445, "", kGrey, nullptr, 1, false, false, -1},
    {ControlKind::Line, "Line1", 0, 120, 2460, 5669, 2460, "", kWhite, nullptr, 2, false, false, -1},
    {ControlKind::Label, "lblDisclaimer", 0, 255, 2625, 3870, 825,
     "Zabrania się dekompilacji, debugowania i wypożyczania programu. "
     "Program jest darmowy i nie zawiera procedur destrukcyjnych. "
     "Używasz go na własne ryzyko.",
     kBlack, nullptr, 0, false, false, 3},
    {ControlKind::CommandButton, "cmdOK", 0, 4245, 2625, 1260, 345, "OK", kDefaultColour, nullptr, 0, true, true, 0},
    {ControlKind::CommandButton, "Command1", 0, 4245, 3048, 1260, 345, "WWW", kDefaultColour, nullptr, 0, false, false, 6},
};

}  // namespace

const FormDef& AboutFormDef() {
  static const FormDef def{"frmAbout", "O programie", 5730, 3555, kStopIco,
                           kStopIco_size, kControls,
                           sizeof kControls / sizeof kControls[0]};
  return def;
}

FrmAbout::FrmAbout(FormFactory& forms, Platform& platform, Handle mainWindow)
    : forms_(forms), platform_(platform), mainWindow_(mainWindow) {}

void FrmAbout::Show() {
  // One About window only: an open one stays where it is.
  if (!IsOpen()) {
    form_.reset();
    form_ = forms_.Load(AboutFormDef(), *this);
  }
  if (form_) form_->Show();
}

void FrmAbout::Click(std::string_view name) {
  if (name == "cmdOK") {
    if (form_) form_->Unload();
  } else if (name == "Command1") {
    // The result is not looked at; the window stays open.
    platform_.OpenUrl(mainWindow_, kHomePage);
  }
}

}  // namespace tarmolin
