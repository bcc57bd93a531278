#pragma once
// Animated GIF of the screen: the 16 palette colours of the screenshots, each frame only the
// rectangle that changed since the frame before (left in place under the next one), the
// pixels inside it that kept their colour transparent so that they cost next to nothing.
// The file goes through the safe writer: until close() the target is untouched, and what
// close() puts in place is a whole GIF of every frame taken.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "io/safe_write.h"
#include "platform/gif_encoder.h"
#include "ui/screen.h"

namespace frognet {

class GifWriter {
 public:
  // With the build's encoder, or another one (the tests try both).
  explicit GifWriter(std::unique_ptr<GifEncoder> (*make_encoder)() = make_gif_encoder);
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // Told once when a recording into a file fails (the file cannot be opened or written, or
  // the encoder gives up): its path and the reason, also kept in error().
  std::function<void(const std::string& path, const std::string& why)> on_failure;

  // Starts a recording into `path`, each frame shown `delay_cs` hundredths of a second
  // (2 to 65535), the file never above `max_bytes`. False (see error()) when it cannot be
  // written.
  bool open(const std::string& path, int delay_cs, int64_t max_bytes);
  // The same with the file kept in memory (the web page, the Python module): whole() gives
  // it as it stands, and the recording goes on.
  bool open_in_memory(int delay_cs, int64_t max_bytes);
  // A whole GIF of every frame taken so far (the frame held back included).
  std::string whole();

  // The screen as the next frame. A screen equal to the last frame makes that one last
  // longer. False when the frame was not taken: the file failed, or it would have gone
  // over the size limit (full() then says so; the recording stays whole and can be closed).
  bool add_frame(const Framebuffer& fb);
  // Puts the file in place. False (see error()) when it could not be written. A recording
  // without a frame gets a black screen, so that it is still a picture.
  bool close();
  // Throws the recording away; the target stays as it was.
  void abort();

  bool is_open() const { return open_; }
  bool full() const { return full_; }
  // No frame taken yet.
  bool empty() const { return frames_ == 0 && !pending_; }
  const std::string& path() const { return out_.path(); }
  const std::string& error() const { return error_; }
  // Frames in the file (frames equal to the one before counted once) and its bytes so far.
  int64_t frames() const { return frames_; }
  int64_t bytes() const { return bytes_; }
  int delay_cs() const { return delay_cs_; }

 private:
  bool flush_pending();
  bool fail(const std::string& why);

  bool start(int delay_cs, int64_t max_bytes);
  bool put(const std::string& bytes);

  SafeWriter out_;
  bool in_memory_ = false;
  std::string memory_;
  std::unique_ptr<GifEncoder> (*make_encoder_)();
  std::unique_ptr<GifEncoder> enc_;
  bool open_ = false, full_ = false;
  int delay_cs_ = 5;
  int64_t max_bytes_ = 0, bytes_ = 0, frames_ = 0;
  std::string error_;
  // The screen as the file shows it once the pending frame is drawn, one colour a pixel.
  std::vector<uint8_t> shown_;
  // The colour numbers of the last screen taken, as given.
  std::vector<int> last_px_;
  // The frame not yet written, held back so that unchanged screens lengthen its delay.
  bool pending_ = false;
  int pending_delay_ = 0;
  int px_ = 0, py_ = 0, pw_ = 0, ph_ = 0;
  std::vector<uint8_t> pending_pixels_;
};

// The first name `folder`frognet-rec-N.gif (N = 1, 2, ...) that nothing has, as for
// screenshots.
std::string first_free_recording_name(const std::string& folder);

}  // namespace frognet
