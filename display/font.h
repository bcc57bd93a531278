#pragma once
// 8 x 16 glyphs of the 256 code page 437 characters, one byte per pixel row, most
// significant bit leftmost. Extracted from the Debian console font at build time.

#include <cstdint>

namespace frognet {
extern const uint8_t kFont8x16[256][16];
}
