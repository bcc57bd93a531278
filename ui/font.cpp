/*
 * Defines the glyph table, sixteen row bytes per character code.
 */
#include "ui/font.h"

namespace frognet {
const uint8_t kFont8x16[256][16] = {
#include "font_cp437.inc"
};
}
