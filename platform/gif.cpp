#include "platform/gif.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace frognet {

namespace {
constexpr int kColours = 16;
constexpr size_t kScreenPixels = static_cast<size_t>(SCREEN_W) * SCREEN_H;
}  // namespace

GifWriter::GifWriter(std::unique_ptr<GifEncoder> (*make_encoder)()) : make_encoder_(make_encoder) {}
GifWriter::~GifWriter() { abort(); }

// `why` is the encoder's reason; without it the safe writer failed and holds the reason.
bool GifWriter::fail(const std::string& why) {
  const bool from_encoder = !why.empty();
  if (error_.empty()) error_ = from_encoder ? why : out_.error();
  enc_.reset();
  out_.abort();
  open_ = false;
  pending_ = false;
  if (!in_memory_ && on_failure) on_failure(out_.path(), error_);
  return false;
}

bool GifWriter::open(const std::string& path, int delay_cs, int64_t max_bytes) {
  abort();
  in_memory_ = false;
  if (!out_.try_open(path)) {
    error_ = out_.error();
    if (on_failure) on_failure(path, error_);
    return false;
  }
  return start(delay_cs, max_bytes);
}

bool GifWriter::open_in_memory(int delay_cs, int64_t max_bytes) {
  abort();
  in_memory_ = true;
  return start(delay_cs, max_bytes);
}

bool GifWriter::put(const std::string& bytes) {
  if (in_memory_) {
    memory_ += bytes;
    return true;
  }
  return out_.try_write(bytes);
}

std::string GifWriter::whole() {
  if (!open_) return memory_;  // closed: ends in its trailer
  if (pending_) flush_pending();
  return memory_ + ';';
}

bool GifWriter::start(int delay_cs, int64_t max_bytes) {
  error_.clear();
  memory_.clear();
  full_ = false;
  frames_ = bytes_ = 0;
  delay_cs_ = std::clamp(delay_cs, 2, 65535);
  max_bytes_ = max_bytes;
  enc_ = make_encoder_();
  if (!enc_->start(SCREEN_W, SCREEN_H, kPalette)) return fail(enc_->why());
  if (static_cast<int64_t>(enc_->buf.size()) + 1 > max_bytes_)
    return fail("the size limit leaves no room for a single frame");
  bytes_ = static_cast<int64_t>(enc_->buf.size());
  if (!put(enc_->buf)) return fail("");
  enc_->buf.clear();
  shown_.assign(kScreenPixels, 0xFF);  // nothing yet: every pixel of the first frame differs
  last_px_.assign(kScreenPixels, -1);
  open_ = true;
  return true;
}

bool GifWriter::add_frame(const Framebuffer& fb) {
  if (!open_ || full_) return false;
  if (fb.px.size() != kScreenPixels) return fail("the framebuffer is not 640 x 480");
  // The rectangle of the pixels that changed.
  int x0 = SCREEN_W, y0 = SCREEN_H, x1 = -1, y1 = -1;
  for (int y = 0; y < SCREEN_H; ++y) {
    const int* row = fb.px.data() + static_cast<size_t>(y) * SCREEN_W;
    // Most rows hold the very numbers of the last frame: they are passed over at once.
    int* last_row = last_px_.data() + static_cast<size_t>(y) * SCREEN_W;
    if (std::memcmp(row, last_row, sizeof(int) * SCREEN_W) == 0) continue;
    std::memcpy(last_row, row, sizeof(int) * SCREEN_W);
    const uint8_t* was = shown_.data() + static_cast<size_t>(y) * SCREEN_W;
    int first = -1, last = -1;
    for (int x = 0; x < SCREEN_W; ++x) {
      if ((row[x] & 15) != was[x]) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    y0 = std::min(y0, y);
    y1 = y;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
  }
  if (y1 < 0) {  // the same screen: the frame shown lasts longer
    if (pending_ && pending_delay_ + delay_cs_ <= 65535) {
      pending_delay_ += delay_cs_;
      return true;
    }
    // Past the longest delay a frame can have, the same rectangle of one pixel again.
    x0 = x1 = y0 = y1 = 0;
  }
  if (pending_ && !flush_pending()) return false;
  px_ = x0;
  py_ = y0;
  pw_ = x1 - x0 + 1;
  ph_ = y1 - y0 + 1;
  pending_pixels_.resize(static_cast<size_t>(pw_) * ph_);
  size_t o = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const size_t i = static_cast<size_t>(y) * SCREEN_W + x;
      const uint8_t c = static_cast<uint8_t>(fb.px[i] & 15);
      // Marked for now: 0x80 | colour where the pixel keeps its colour.
      pending_pixels_[o++] = c == shown_[i] ? static_cast<uint8_t>(0x80 | c) : c;
      shown_[i] = c;
    }
  }
  pending_ = true;
  pending_delay_ = delay_cs_;
  return true;
}

bool GifWriter::flush_pending() {
  pending_ = false;
  // A colour that no changed pixel takes stands for "unchanged"; when all 16 are taken,
  // the unchanged pixels are written as they are.
  std::array<bool, kColours> used{};
  for (uint8_t p : pending_pixels_)
    if (!(p & 0x80)) used[p] = true;
  int transparent = -1;
  for (int c = kColours - 1; c >= 0; --c)
    if (!used[c]) transparent = c;
  for (uint8_t& p : pending_pixels_)
    if (p & 0x80) p = transparent >= 0 ? static_cast<uint8_t>(transparent) : (p & 15);
  if (!enc_->frame(px_, py_, pw_, ph_, pending_delay_, transparent, pending_pixels_))
    return fail(enc_->why());
  // One byte stays for the trailer.
  if (bytes_ + static_cast<int64_t>(enc_->buf.size()) + 1 > max_bytes_) {
    full_ = true;
    enc_->buf.clear();
    return false;
  }
  bytes_ += static_cast<int64_t>(enc_->buf.size());
  ++frames_;
  if (!put(enc_->buf)) return fail("");
  enc_->buf.clear();
  return true;
}

bool GifWriter::close() {
  if (!open_) return error_.empty();
  if (empty() && !add_frame(Framebuffer{})) return false;
  if (pending_ && !flush_pending() && !full_) return false;
  enc_->buf.clear();
  if (!enc_->finish()) return fail(enc_->why());
  if (!put(enc_->buf)) return fail("");
  bytes_ += static_cast<int64_t>(enc_->buf.size());
  enc_.reset();
  open_ = false;
  if (!in_memory_ && !out_.try_commit()) return fail("");
  return true;
}

void GifWriter::abort() {
  enc_.reset();
  out_.abort();
  open_ = false;
  pending_ = false;
}

std::string first_free_recording_name(const std::string& folder) {
  struct stat st;
  for (long n = 1;; ++n) {
    std::string name = folder + "frognet-rec-" + std::to_string(n) + ".gif";
    if (lstat(name.c_str(), &st) != 0) return name;
  }
}

}  // namespace frognet
