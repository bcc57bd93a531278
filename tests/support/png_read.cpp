/*
 * Lets libpng convert the file to RGB bytes, then packs each three of them into one number.
 */
#include "support/png_read.h"

#include <png.h>

#include <cstring>

namespace frognet::testing {

bool read_png(const std::string& path, Picture* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set between the two libpng calls, since both PNG_IMAGE_SIZE and the final read depend on it.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> buf(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) return false;
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->rgb.resize(static_cast<size_t>(out->width) * out->height);
  // The bytes 255, 128, 0 become 0xFF8000.
  for (size_t i = 0; i < out->rgb.size(); ++i)
    out->rgb[i] = buf[3 * i] << 16 | buf[3 * i + 1] << 8 | buf[3 * i + 2];
  return true;
}

}  // namespace frognet::testing
