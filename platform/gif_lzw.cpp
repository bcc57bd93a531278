// A GIF encoder without a library, for the web page: the same file layout as the programs'
// (a GIF89a screen with the 16 colours, the loop extension, and per frame a graphic control
// extension and an image of 4-bit LZW codes).

#include <array>
#include <cstring>

#include "platform/gif_encoder.h"

namespace frognet {

namespace {

constexpr int kMinCodeSize = 4;  // 16 colours
constexpr int kClear = 1 << kMinCodeSize, kEnd = kClear + 1;
constexpr int kMaxCodes = 4096;

class LzwEncoder : public GifEncoder {
 public:
  bool start(int width, int height, const uint32_t (&palette)[16]) override {
    buf += "GIF89a";
    word(width);
    word(height);
    buf += static_cast<char>(0x80 | (3 << 4) | 3);  // a global table of 16, 4 bits a colour
    buf += '\0';                                   // background colour 0
    buf += '\0';                                   // square pixels
    for (uint32_t c : palette) {
      buf += static_cast<char>(c >> 16);
      buf += static_cast<char>(c >> 8);
      buf += static_cast<char>(c);
    }
    buf.append("\x21\xFF\x0B" "NETSCAPE2.0" "\x03\x01\x00\x00\x00", 19);
    return true;
  }

  bool frame(int x, int y, int w, int h, int delay_cs, int transparent,
             const std::vector<uint8_t>& pixels) override {
    if (pixels.size() != static_cast<size_t>(w) * h || pixels.empty()) {
      error_ = "a frame without pixels";
      return false;
    }
    buf.append("\x21\xF9\x04", 3);
    buf += static_cast<char>((1 << 2) | (transparent >= 0 ? 1 : 0));  // left in place
    word(delay_cs);
    buf += static_cast<char>(transparent);  // 0xFF without one, as giflib writes it
    buf += '\0';
    buf += '\x2C';
    word(x);
    word(y);
    word(w);
    word(h);
    buf += '\0';  // no table of its own, not interlaced
    buf += static_cast<char>(kMinCodeSize);
    compress(pixels);
    return true;
  }

  bool finish() override {
    buf += '\x3B';
    return true;
  }
  std::string why() const override { return error_; }

 private:
  void word(int v) {
    buf += static_cast<char>(v & 0xFF);
    buf += static_cast<char>((v >> 8) & 0xFF);
  }

  // Codes go out lowest bit first, in sub-blocks of at most 255 bytes.
  void put_code(int code) {
    bits_ |= static_cast<uint32_t>(code) << nbits_;
    nbits_ += size_;
    while (nbits_ >= 8) {
      block_[block_len_++] = static_cast<char>(bits_ & 0xFF);
      bits_ >>= 8;
      nbits_ -= 8;
      if (block_len_ == 255) flush_block();
    }
  }
  void flush_block() {
    if (block_len_ == 0) return;
    buf += static_cast<char>(block_len_);
    buf.append(block_.data(), static_cast<size_t>(block_len_));
    block_len_ = 0;
  }
  // A code, then one bit more once the table has outgrown the codes of this size (as the
  // reader widens its codes after adding the entry this code makes).
  void emit(int code) {
    put_code(code);
    if (next_ >= (1 << size_) && size_ < 12) ++size_;
  }
  void reset_table() {
    std::memset(child_.data(), 0, sizeof child_);
    next_ = kEnd + 1;
    size_ = kMinCodeSize + 1;
  }

  void compress(const std::vector<uint8_t>& px) {
    bits_ = 0;
    nbits_ = 0;
    block_len_ = 0;
    reset_table();
    put_code(kClear);
    int prefix = px[0] & 15;
    for (size_t i = 1; i < px.size(); ++i) {
      const int k = px[i] & 15;
      const int longer = child_[static_cast<size_t>(prefix) * 16 + k];
      if (longer != 0) {
        prefix = longer;
        continue;
      }
      emit(prefix);
      if (next_ < kMaxCodes - 1) {
        child_[static_cast<size_t>(prefix) * 16 + k] = static_cast<uint16_t>(next_++);
      } else {
        put_code(kClear);
        reset_table();
      }
      prefix = k;
    }
    emit(prefix);
    put_code(kEnd);
    if (nbits_ > 0) {
      block_[block_len_++] = static_cast<char>(bits_ & 0xFF);
      if (block_len_ == 255) flush_block();
    }
    flush_block();
    buf += '\0';  // the end of the image's sub-blocks
  }

  std::array<uint16_t, kMaxCodes * 16> child_{};
  std::array<char, 255> block_{};
  int block_len_ = 0;
  uint32_t bits_ = 0;
  int nbits_ = 0;
  int size_ = kMinCodeSize + 1;
  int next_ = kEnd + 1;
  std::string error_;
};

}  // namespace

std::unique_ptr<GifEncoder> make_lzw_encoder() { return std::make_unique<LzwEncoder>(); }
#ifdef FROGNET_GIF_WITHOUT_GIFLIB
std::unique_ptr<GifEncoder> make_gif_encoder() { return make_lzw_encoder(); }
#endif

}  // namespace frognet
