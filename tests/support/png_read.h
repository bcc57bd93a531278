#pragma once
// Reads a PNG written by the headless backend back into palette colour numbers.

#include <string>
#include <vector>

namespace frognet::testing {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned> rgb;  // 0xRRGGBB per pixel, row-major
  unsigned at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// False when the file cannot be read as a PNG.
bool read_png(const std::string& path, Picture* out);

}  // namespace frognet::testing
