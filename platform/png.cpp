#include "platform/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace frognet {

namespace {

bool fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

std::vector<png_byte> rgb_rows(const Framebuffer& fb) {
  std::vector<png_byte> rgb(static_cast<size_t>(SCREEN_W) * SCREEN_H * 3);
  size_t o = 0;
  for (int y = 0; y < SCREEN_H; ++y) {
    for (int x = 0; x < SCREEN_W; ++x) {
      uint32_t c = palette_rgb(fb.at(x, y));
      rgb[o++] = static_cast<png_byte>(c >> 16);
      rgb[o++] = static_cast<png_byte>(c >> 8);
      rgb[o++] = static_cast<png_byte>(c);
    }
  }
  return rgb;
}

}  // namespace

bool write_png(const std::string& path, const Framebuffer& fb, std::string* error) {
  if (fb.px.size() != static_cast<size_t>(SCREEN_W) * SCREEN_H)
    return fail(error, "the framebuffer is not 640 x 480");
  const std::vector<png_byte> rgb = rgb_rows(fb);

  // Written under a temporary name beside the target and renamed when complete, so that a
  // failure leaves neither a partial file nor a damaged earlier one.
  const std::string tmp = path + ".part" + std::to_string(::getpid());
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return fail(error, std::strerror(errno));

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = SCREEN_W;
  image.height = SCREEN_H;
  image.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_stdio(&image, f, 0, rgb.data(), SCREEN_W * 3, nullptr) != 0;
  std::string why = ok ? "" : image.message;
  png_image_free(&image);
  if (ok && std::fflush(f) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    why = std::strerror(errno);
  }
  if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    why = std::strerror(errno);
  }
  if (!ok) {
    std::remove(tmp.c_str());
    return fail(error, why);
  }
  return true;
}

}  // namespace frognet
