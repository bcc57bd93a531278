// The GIF encoder of the programs: giflib.

#include <gif_lib.h>

#include <algorithm>

#include "platform/gif_encoder.h"

namespace frognet {

namespace {

// Has giflib write a looping GIF piece by piece into the inherited buf, through the put callback
// that start registers. start must have succeeded before frame, which uses gif_ unchecked. finish
// closes the giflib handle, and the destructor calls it as well, so that a recording given up
// halfway releases the handle.
class GiflibEncoder : public GifEncoder {
 public:
  ~GiflibEncoder() override { finish(); }

  bool start(int width, int height, const uint32_t (&palette)[16]) override {
    gif_ = EGifOpen(this, &GiflibEncoder::put, &error_);
    if (!gif_) return false;
    // This has to come before the screen descriptor, because giflib writes the version with it.
    // The extension blocks used here belong to GIF89a.
    EGifSetGifVersion(gif_, true);
    GifColorType colours[16];
    for (int i = 0; i < 16; ++i) {
      // The cast keeps the low 8 bits: for 0xFF5500, the shift by 8 leaves 0xFF55 and green
      // becomes 0x55.
      colours[i].Red = static_cast<GifByteType>(palette[i] >> 16);
      colours[i].Green = static_cast<GifByteType>(palette[i] >> 8);
      colours[i].Blue = static_cast<GifByteType>(palette[i]);
    }
    ColorMapObject* map = GifMakeMapObject(16, colours);
    if (!map) return false;
    const bool ok = EGifPutScreenDesc(gif_, width, height, 4, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok) return false;
    static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType loop[] = {1, 0, 0};  // sub-block 1: loop count 0, for ever
    return EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif_, sizeof app, app) == GIF_OK &&
           EGifPutExtensionBlock(gif_, sizeof loop, loop) == GIF_OK &&
           EGifPutExtensionTrailer(gif_) == GIF_OK;
  }

  bool frame(int x, int y, int w, int h, int delay_cs, int transparent,
             const std::vector<uint8_t>& pixels) override {
    GraphicsControlBlock gcb{};
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = delay_cs;
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) != GIF_OK)
      return false;
    if (EGifPutImageDesc(gif_, x, y, w, h, false, nullptr) != GIF_OK) return false;
    std::vector<GifPixelType> row(static_cast<size_t>(w));
    for (int r = 0; r < h; ++r) {
      // Row r starts at r * w, so with w = 10 row 2 begins at index 20; pixels must hold w * h
      // entries. The copy is there because EGifPutLine takes a non-const pointer.
      std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(r) * w, w, row.begin());
      if (EGifPutLine(gif_, row.data(), w) != GIF_OK) return false;
    }
    return true;
  }

  bool finish() override {
    // With no handle open there is nothing to close, so calling finish again, as the destructor
    // does, writes nothing.
    if (!gif_) return true;
    const bool ok = EGifCloseFile(gif_, &error_) == GIF_OK;
    gif_ = nullptr;
    return ok;
  }

  std::string why() const override {
    // giflib returns null for a code it has no text for, and a std::string must not be built from
    // null.
    const char* m = GifErrorString(error_);
    return m ? m : "the GIF encoder failed";
  }

 private:
  // UserData is the encoder given to EGifOpen. Returning n tells giflib that the bytes were all
  // taken.
  static int put(GifFileType* g, const GifByteType* data, int n) {
    static_cast<GiflibEncoder*>(g->UserData)->buf.append(reinterpret_cast<const char*>(data),
                                                        static_cast<size_t>(n));
    return n;
  }

  GifFileType* gif_ = nullptr;
  int error_ = 0;
};

}  // namespace

std::unique_ptr<GifEncoder> make_giflib_encoder() { return std::make_unique<GiflibEncoder>(); }
std::unique_ptr<GifEncoder> make_gif_encoder() { return make_giflib_encoder(); }

}  // namespace frognet
