#pragma once
// Reads an animated GIF back with giflib: every frame as it is seen, drawn over the ones
// before as the file says (frames are composed, not just decoded).

#include <string>
#include <vector>

namespace frognet::testing {

struct GifFrame {
  int left = 0, top = 0, width = 0, height = 0;  // the rectangle the frame stores
  int delay_cs = 0;
  int disposal = 0;
  int transparent = -1;
  std::vector<unsigned> rgb;  // the whole screen after this frame, 0xRRGGBB row-major
};

struct GifMovie {
  int width = 0, height = 0;
  std::vector<unsigned> palette;  // the global colour table
  bool loops = false;             // the NETSCAPE2.0 loop extension is there
  std::vector<GifFrame> frames;
};

// False with the reason in `error` when the file is no whole GIF.
bool read_gif(const std::string& path, GifMovie* out, std::string* error);

}  // namespace frognet::testing
