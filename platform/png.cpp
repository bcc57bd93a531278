/*
 * Converts a framebuffer to packed RGB bytes, encodes them with libpng wholly in memory, and hands
 * over only the finished bytes for writing, so an encoding error is thrown before the target is
 * touched.
 */
#include "platform/png.h"

#include <sys/stat.h>

#include <png.h>

#include <cstring>
#include <vector>

#include "io/safe_write.h"

namespace frognet {

namespace {

std::vector<png_byte> rgb_rows(const Framebuffer& fb) {
  std::vector<png_byte> rgb(static_cast<size_t>(SCREEN_W) * SCREEN_H * 3);
  size_t o = 0;
  for (int y = 0; y < SCREEN_H; ++y) {
    for (int x = 0; x < SCREEN_W; ++x) {
      // The colour is 0xRRGGBB and each cast keeps the low 8 bits: 0x12AB34 gives 12, AB, 34.
      uint32_t c = palette_rgb(fb.at(x, y));
      rgb[o++] = static_cast<png_byte>(c >> 16);
      rgb[o++] = static_cast<png_byte>(c >> 8);
      rgb[o++] = static_cast<png_byte>(c);
    }
  }
  return rgb;
}

}  // namespace

void write_png(const std::string& path, const Framebuffer& fb) {
  // rgb_rows reads every screen position, so the size must be settled first.
  if (fb.px.size() != static_cast<size_t>(SCREEN_W) * SCREEN_H)
    throw FileError("cannot write", path, "the framebuffer is not 640 x 480");
  const std::vector<png_byte> rgb = rgb_rows(fb);

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = SCREEN_W;
  image.height = SCREEN_H;
  image.format = PNG_FORMAT_RGB;
  // Encoded once, into room for the largest PNG such an image can give.
  std::vector<char> encoded(PNG_IMAGE_PNG_SIZE_MAX(image));
  // Goes in as the room available and comes back as the bytes used; only that many are written.
  png_alloc_size_t size = encoded.size();
  const bool ok =
      png_image_write_to_memory(&image, encoded.data(), &size, 0, rgb.data(), SCREEN_W * 3, nullptr) != 0;
  const std::string why = ok ? "" : image.message;
  png_image_free(&image);
  if (!ok) throw FileError("cannot write", path, why);
  write_file_safely(path, std::string_view(encoded.data(), size));
}

std::string first_free_shot_name(const std::string& folder) {
  struct stat st;
  for (long n = 1;; ++n) {
    std::string name = folder + "frognet-shot-" + std::to_string(n) + ".png";
    // lstat looks at a link itself, so a dangling one counts as taken.
    if (lstat(name.c_str(), &st) != 0) return name;
  }
}

}  // namespace frognet
