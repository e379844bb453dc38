// icon/: the counter icon. Samples the drawn count and writes a 32 x 32,
// 16-colour .ico file behind a copy of the icon head "h.dat". It reads the
// picture through PictureReader and files through platform/'s FileSystem;
// tray/ calls it once a tick.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace tarmolin {

inline constexpr std::size_t kHeadSize = 126;
inline constexpr std::size_t kColourBytes = 512;
inline constexpr std::size_t kMaskBytes = 128;
inline constexpr std::size_t kIconFileSize = kHeadSize + kColourBytes + kMaskBytes;
// The icon file's name inside the temporary folder: "trm-<process id>.ico",
// so that two copies of the program never share (and spoil) one file.
std::string IconFileName(unsigned long processId);
inline constexpr const char* kHeadFileName = "h.dat";

// Colour code -> palette index as four "0"/"1" characters, most significant
// bit first. Only 15 (background) and the digit codes 5, 9 and 4 occur; they
// map to light grey, dark green, magenta and dark red.
inline constexpr std::array<std::string_view, 16> NibbleBits = {
    "0000", "1001", "1010", "1100", "0001", "0010", "0100", "1000",
    "1111", "1101", "1011", "1110", "0101", "0011", "0110", "0111"};

// Eight "0"/"1" characters -> byte; the first character is bit 7. A missing
// character counts as 0.
std::uint8_t BinToByte(const std::string& bits);
// Two colour codes -> one byte, the first code's index in the high nibble.
std::uint8_t PairToByte(int first, int second);
// Deletes a file and ignores every failure.
void DelFile(FileSystem& files, const std::string& path);

// Rounds to the nearest whole number, an exact half to the even neighbour.
double RoundHalfEven(double v);
// Digit colour code for the counter value that MakeIco sees.
int DigitCode(double counter);
// The colour a colour code has in the icon file's 16-colour palette.
Colour CodeColour(int code);
inline constexpr int kPaperCode = 15;

// Reads the colour of a point of the picture, in twips.
class PictureReader {
 public:
  virtual ~PictureReader() = default;
  virtual Colour Point(double x, double y) const = 0;
};

struct IcoInput {
  double twipsPerPixelX;
  double twipsPerPixelY;
  const PictureReader& picture;
  FileSystem& files;
  std::string appPath;   // directory of the executable, no trailing separator
  char separator;
  std::string tmpPath;   // ends in the separator
  std::string counter;   // the minute counter's text
  std::string iconName = IconFileName(0);  // plain name inside tmpPath
};

// Why a MakeIco failed; each kind is reported once while it lasts.
enum class IcoFault { None, HeadUnreadable, HeadWrongSize, WriteFailed };

struct IcoResult {
  IcoFault fault = IcoFault::None;
  std::string detail;
  // The colour code the digits took (DigitCode of the counter), read from
  // the counter once for the file and for whoever draws the count again.
  int digitCode = 0;
  bool ok() const { return fault == IcoFault::None; }
};

// The 640 bytes that follow the head: colour bitmap, then the all-zero mask.
std::vector<std::uint8_t> BuildPixelData(const IcoInput& in, int digitCode);

// Writes tmpPath + iconName: the head copied from appPath/h.dat, then the
// pixel data. The file is complete and closed on success; on failure no file
// is left under the name.
IcoResult MakeIco(const IcoInput& in);

}  // namespace tarmolin
