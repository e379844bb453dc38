// Whatever the icon head h.dat holds, and whatever the picture shows: a
// tick writes the icon file or says why not, and the Linux backend reads
// the file back through its own loader, the way a tick does, without a
// crash or a memory error.
//
// Input: two bytes of the counter (big-endian), one byte that seeds the
// picture, then the bytes of h.dat.
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "icon/ico.h"
#include "platform/qt/qt_main_window.h"
#include "platform/qt/qt_services.h"
#include "tray/frm_main.h"

namespace {

using namespace tarmolin;

// A picture whose colours follow a seed: the digit colours and paper in
// changing places, and points outside the picture.
class SeededPicture final : public PictureReader {
 public:
  explicit SeededPicture(std::uint8_t seed) : seed_(seed) {}
  Colour Point(double x, double y) const override {
    static constexpr Colour kSome[] = {0xFFFFFF, 0x000000, 0x008000, 0xC0C0C0,
                                       0xFF00FF, 0x0000FF, 0x123456, 0xFFFFFFFFu};
    const unsigned i = (static_cast<unsigned>(x) * 7 + static_cast<unsigned>(y) * 13 + seed_) % 8;
    return kSome[i];
  }

 private:
  std::uint8_t seed_;
};

struct Rig {
  std::string dir;
  qt::QtPlatform platform;
  qt::QtMainWindow* window = nullptr;
};
Rig* g_rig = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  new QApplication(*argc, *argv);
  g_rig = new Rig;
  char tmpl[] = "/tmp/tarmolin-fuzz-XXXXXX";
  if (!mkdtemp(tmpl)) std::abort();
  g_rig->dir = tmpl;
  g_rig->window = new qt::QtMainWindow(g_rig->platform, kFrmMain);
  // The folder goes when the run ends, with nothing left in it.
  std::atexit([] {
    unlink((g_rig->dir + "/" + kHeadFileName).c_str());
    rmdir(g_rig->dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned counter = (unsigned{data[0]} << 8) | data[1];
  const SeededPicture picture(data[2]);
  const std::string head = g_rig->dir + "/" + kHeadFileName;
  std::ofstream(head, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data + 3), static_cast<std::streamsize>(size - 3));

  FileSystem& files = g_rig->platform.Files();
  const std::string name = IconFileName(4242);
  const IcoResult made = MakeIco({15, 15, picture, files, g_rig->dir, '/', g_rig->dir + "/",
                                  CounterText(counter), name});
  const std::string icon = g_rig->dir + "/" + name;
  if (made.ok()) {
    std::string error;
    g_rig->window->LoadIconFile(icon, &error);
    files.Delete(icon);
  } else {
    struct stat st {};
    // A failed tick leaves no file under the name.
    if (stat(icon.c_str(), &st) == 0) std::abort();
  }
  return 0;
}
