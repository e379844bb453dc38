// The entry point, the only code that knows both the program's own windows
// (tray/, about/) and a backend (platform/): it takes the system's backend
// from its factory, hands its objects to FrmMain and FrmAbout, points the
// backend's events at FrmMain and runs.
#include "about/frm_about.h"
#include "platform/backend.h"
#include "tray/frm_main.h"

int main(int argc, char** argv) {
  using namespace tarmolin;
  // The timer's period may be shortened for tests of the real program.
  MainWindowDef def = kFrmMain;
  def.timerIntervalMs = TimerIntervalMs();
  std::unique_ptr<Backend> backend = MakeBackend(argc, argv, def);
  if (!backend) return 1;
  FrmAbout about(backend->forms(), backend->platform(), backend->window().hWnd());
  FrmMain frm(backend->platform(), backend->tray(), backend->window(),
              [&about] { about.Show(); });
  backend->Connect(frm);
  frm.Form_Load();
  return backend->Run();
}
