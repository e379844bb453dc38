// Reads the count off a picture of the tray icon grabbed from the screen:
//   e2e_readcount ICON.ppm   (binary PPM, as `convert icon.png ppm:-` writes,
//                             or plain PPM, as a script writes pixels out)
// prints "size=WxH colours=#C0C0C0,#008000 text=42": the picture's size, the
// colours it holds (most frequent first) and what the counter reader makes
// of the ink (everything that is not the icon's light grey).
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/counter/counter_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s ICON.ppm\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string magic;
  int w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  if (!in || (magic != "P6" && magic != "P3") || w <= 0 || h <= 0 || max != 255) {
    std::fprintf(stderr, "%s: not an 8-bit PPM\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  bool whole = true;
  if (magic == "P3") {
    for (unsigned char& b : bytes) {
      int v = -1;
      if (!(in >> v) || v < 0 || v > 255) { whole = false; break; }
      b = static_cast<unsigned char>(v);
    }
  } else {
    whole = static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())));
  }
  if (!whole) {
    std::fprintf(stderr, "%s: short\n", argv[1]);
    return 1;
  }
  std::map<std::uint32_t, int> counts;
  tarmolin::test::Rows ink(static_cast<std::size_t>(h), std::string(static_cast<std::size_t>(w), '.'));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = &bytes[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3];
      const std::uint32_t rgb = static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2];
      ++counts[rgb];
      if (rgb != tarmolin::test::kPaperRgb) ink[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    }
  std::multimap<int, std::uint32_t, std::greater<>> byFrequency;
  for (const auto& [rgb, n] : counts) byFrequency.emplace(n, rgb);
  std::string colours;
  for (const auto& [n, rgb] : byFrequency) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%s#%06X", colours.empty() ? "" : ",", rgb);
    colours += hex;
  }
  std::printf("size=%dx%d colours=%s text=%s\n", w, h, colours.c_str(),
              tarmolin::test::ReadText(ink).c_str());
  return 0;
}
