/*
 * Converts a typed name byte by byte from code page 437 to UTF-8, copying ASCII unchanged.
 */
#include "ui/file_name.h"

#include <cstdint>

#include "ui/font.h"

namespace frognet {

std::string file_name_from_screen(const std::string& typed) {
  std::string out;
  out.reserve(typed.size());
  for (char c : typed) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
      continue;
    }
    const uint32_t u = kCp437Unicode[b];
    // Two bytes suffice below 0x800: U+00E9 becomes C3 A9. Larger code points take three.
    if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
    } else {
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

}  // namespace frognet
