/*
 * Decodes the whole file with giflib, then replays its frames on one canvas of RGB values, storing
 * a full copy of the canvas for each frame. Each frame's disposal mode decides what canvas the
 * next one starts from. The movie is built locally and handed over at the very end, so a false
 * return leaves `out` as it was.
 */
#include "support/gif_read.h"

#include <gif_lib.h>

#include <cstring>

namespace frognet::testing {

bool read_gif(const std::string& path, GifMovie* out, std::string* error) {
  int err = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &err);
  if (!gif) {
    *error = GifErrorString(err);
    return false;
  }
  // Closes the file on every way out from here on, the early returns included.
  struct Closer {
    GifFileType* g;
    ~Closer() {
      int e = 0;
      DGifCloseFile(g, &e);
    }
  } closer{gif};
  if (DGifSlurp(gif) != GIF_OK) {
    *error = GifErrorString(gif->Error);
    return false;
  }
  GifMovie m;
  m.width = gif->SWidth;
  m.height = gif->SHeight;
  if (!gif->SColorMap) {
    *error = "no global colour table";
    return false;
  }
  for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
    const GifColorType& c = gif->SColorMap->Colors[i];
    // Packs a colour as 0xRRGGBB: red 255, green 128, blue 0 gives 0xFF8000.
    m.palette.push_back(static_cast<unsigned>(c.Red) << 16 | static_cast<unsigned>(c.Green) << 8 | c.Blue);
  }
  // giflib files an extension in front of the first image with that image.
  const auto find_loop = [&m](int count, const ExtensionBlock* blocks) {
    for (int i = 0; i < count; ++i)
      if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount == 11 &&
          std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) == 0)
        m.loops = true;
  };
  find_loop(gif->ExtensionBlockCount, gif->ExtensionBlocks);
  if (gif->ImageCount > 0)
    find_loop(gif->SavedImages[0].ExtensionBlockCount, gif->SavedImages[0].ExtensionBlocks);
  std::vector<unsigned> screen(static_cast<size_t>(m.width) * m.height, m.palette.at(gif->SBackGroundColor));
  for (int k = 0; k < gif->ImageCount; ++k) {
    const SavedImage& im = gif->SavedImages[k];
    GifFrame f;
    f.left = im.ImageDesc.Left;
    f.top = im.ImageDesc.Top;
    f.width = im.ImageDesc.Width;
    f.height = im.ImageDesc.Height;
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    if (DGifSavedExtensionToGCB(gif, k, &gcb) == GIF_OK) {
      f.delay_cs = gcb.DelayTime;
      f.disposal = gcb.DisposalMode;
      f.transparent = gcb.TransparentColor;
    }
    // Pixels are looked up in the global table alone, so a frame with its own table is refused.
    // The bounds test keeps the drawing loops below inside the canvas.
    if (im.ImageDesc.ColorMap || f.left + f.width > m.width || f.top + f.height > m.height) {
      *error = "a frame with its own colours or outside the screen";
      return false;
    }
    // Taken before drawing, because DISPOSE_PREVIOUS has to bring this state back afterwards.
    const std::vector<unsigned> before = screen;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        const int c = im.RasterBits[static_cast<size_t>(y) * f.width + x];
        if (c == f.transparent) continue;
        // With a canvas 10 wide and a frame at left 2, top 1, its pixel (3, 0) lands at index 1 *
        // 10 + 2 + 3 = 15.
        screen[static_cast<size_t>(f.top + y) * m.width + f.left + x] = m.palette.at(c);
      }
    // The copy comes before disposal, which therefore shows only in later frames.
    f.rgb = screen;
    if (f.disposal == DISPOSE_PREVIOUS) screen = before;
    if (f.disposal == DISPOSE_BACKGROUND) {
      for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
          screen[static_cast<size_t>(f.top + y) * m.width + f.left + x] = m.palette.at(gif->SBackGroundColor);
    }
    m.frames.push_back(std::move(f));
  }
  *out = std::move(m);
  return true;
}

}  // namespace frognet::testing
