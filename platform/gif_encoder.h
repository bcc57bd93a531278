#pragma once
// What the GIF writer needs of an encoder: the file's pieces appended to `buf`, which the
// writer empties into the file after every frame. giflib's encoder is the one of the
// programs; the web page, whose toolchain has no giflib, has its own (gif_lzw.cpp), which
// gives the same pictures.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace frognet {

class GifEncoder {
 public:
  virtual ~GifEncoder() = default;
  // The header for a `width` x `height` screen in the 16 colours (0xRRGGBB), and the
  // extension that makes browsers play it in a loop.
  virtual bool start(int width, int height, const uint32_t (&palette)[16]) = 0;
  // One frame: the rectangle's colour numbers row by row, shown `delay_cs` hundredths of
  // a second and left in place under the next; `transparent` (or -1) stands for "as before".
  virtual bool frame(int x, int y, int w, int h, int delay_cs, int transparent,
                     const std::vector<uint8_t>& pixels) = 0;
  // The trailer.
  virtual bool finish() = 0;
  virtual std::string why() const = 0;

  std::string buf;
};

std::unique_ptr<GifEncoder> make_giflib_encoder();
std::unique_ptr<GifEncoder> make_lzw_encoder();
// The build's encoder: giflib, or in the page the own one.
std::unique_ptr<GifEncoder> make_gif_encoder();

}  // namespace frognet
