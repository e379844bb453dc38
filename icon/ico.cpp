#include "icon/ico.h"

#include <cmath>
#include <cstdlib>

namespace tarmolin {

std::uint8_t BinToByte(const std::string& bits) {
  unsigned result = 0;
  for (int k = 1; k <= 8; ++k) {
    const std::size_t pos = static_cast<std::size_t>(8 - k);
    if (pos < bits.size() && bits[pos] == '1') result += 1u << (k - 1);
  }
  return static_cast<std::uint8_t>(result);
}

std::uint8_t PairToByte(int first, int second) {
  std::string bits(NibbleBits[static_cast<std::size_t>(first)]);
  bits += NibbleBits[static_cast<std::size_t>(second)];
  return BinToByte(bits);
}

void DelFile(FileSystem& files, const std::string& path) {
  (void)files.Delete(path);
}

double RoundHalfEven(double v) {
  const double lower = std::floor(v);
  const double diff = v - lower;
  if (diff < 0.5) return lower;
  if (diff > 0.5) return lower + 1.0;
  return std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

Colour CodeColour(int code) {
  // The standard 16-colour palette, 0xBBGGRR, by index.
  static constexpr Colour kPalette[16] = {
      0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
      0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  return kPalette[BinToByte("0000" + std::string(NibbleBits[static_cast<std::size_t>(code & 15)]))];
}

int DigitCode(double v) {
  int code = 5;
  if (v > 60 && v < 90) code = 9;
  // 90 falls between the two bands; it takes the higher band's colour so
  // the colour never steps back as the count grows.
  if (v >= 90) code = 4;
  return code;
}

std::vector<std::uint8_t> BuildPixelData(const IcoInput& in, int digit) {
  // Each pixel is read at its own place, the exact twips of its corner: a
  // step rounded to whole twips (7.5 -> 8 at 192 DPI) skips a column and a
  // row at the DPIs where 1440 / DPI is not whole. The picture is drawn in
  // pixels, so the icon is then the same at every DPI.
  const double stepX = in.twipsPerPixelX;
  const double stepY = in.twipsPerPixelY;

  // Bottom row first, left to right, as the bitmap stores them.
  std::array<std::uint8_t, 1024> pixels{};
  std::size_t n = 0;
  for (int row = 31; row >= 0; --row) {
    for (int col = 0; col < 32; ++col) {
      const Colour c = in.picture.Point(col * stepX, row * stepY);
      pixels[n++] = static_cast<std::uint8_t>(c == kWhite ? kPaperCode : digit);
    }
  }

  std::vector<std::uint8_t> out;
  out.reserve(kColourBytes + kMaskBytes);
  for (std::size_t i = 0; i < pixels.size(); i += 2)
    out.push_back(PairToByte(pixels[i], pixels[i + 1]));
  out.resize(kColourBytes + kMaskBytes, 0);
  return out;
}

std::string IconFileName(unsigned long processId) {
  return "trm-" + std::to_string(processId) + ".ico";
}

IcoResult MakeIco(const IcoInput& in) {
  const std::string target = in.tmpPath + in.iconName;
  DelFile(in.files, target);

  std::vector<std::uint8_t> file;
  std::string error;
  const std::string head = in.appPath + in.separator + kHeadFileName;
  if (!in.files.ReadAll(head, file, &error))
    return {IcoFault::HeadUnreadable, head + ": " + error};
  // Any other length would give a file that is no icon of this layout; keep
  // the previous icon instead of showing garbage.
  if (file.size() != kHeadSize)
    return {IcoFault::HeadWrongSize,
            head + ": " + std::to_string(file.size()) + " bytes, expected " +
                std::to_string(kHeadSize)};

  const int digit = DigitCode(std::strtod(in.counter.c_str(), nullptr));
  const std::vector<std::uint8_t> pixels = BuildPixelData(in, digit);
  file.insert(file.end(), pixels.begin(), pixels.end());
  if (!in.files.WriteNew(target, file, &error))
    return {IcoFault::WriteFailed, target + ": " + error};
  return {IcoFault::None, {}, digit};
}

}  // namespace tarmolin
