#pragma once
// The web page backend (WebAssembly in a browser): shows the framebuffer in the page's
// <canvas id="screen">, takes the page's key presses, paces runs and rings the bell as a
// short tone. The program's blocking waits give the page its turn through Asyncify, so the
// driver runs as it does in the window.
//
// Two keys mean more here than in the window, since a page is easily closed by mistake and
// a touch screen has no way to take back a letter: Esc at the key menu asks first (Esc again
// ends the program, any other key is taken by the question and the menu stays), and Esc at
// a typed answer (a number, a seed, a file name) clears the line and ends it with RETURN, as
// a blank answer does.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/screen.h"

namespace frognet {

class ScreenRecorder;

class WebBackend : public Backend {
 public:
  // `generations_per_second` paces runs as in the window; 0 (or less) runs unthrottled,
  // still giving the page a turn at every frame so that it shows the run and takes keys.
  explicit WebBackend(int generations_per_second = 100);
  ~WebBackend() override;

  // 0, or 1 when the page has no canvas to draw in.
  int open() override;
  // The program has ended: the page's title says so.
  void close() override;
  KeyEvent wait_key(const Framebuffer& fb) override;
  bool key_waiting(const Framebuffer& fb) override;
  void pause(int ms, const Framebuffer& fb) override;
  void bell() override;
  void generation_done(const Framebuffer& fb) override;
  // Tells the page what the keys read next are for (its key bar and status line).
  void key_request(KeyRequest what) override;

  // A new pace, from the next generation on (0 or less: unthrottled).
  void set_speed(int generations_per_second);

  // A key press of the page (KeyboardEvent.key and its modifiers), queued as the keys it
  // means. False when it means nothing to the program, so the browser may have it.
  bool key_pressed(std::string_view key, bool ctrl, bool alt, bool meta);

  // The page's record button: starts a recording of the screen kept in memory (a frame
  // every 5 generations and at every key the program waits for, 20 frames a second), or
  // ends it. 1 when one started, 0 when one ended (recording() then holds the GIF), -1
  // when none could start.
  int toggle_recording();
  const std::string& recording() const { return finished_; }
  void drop_recording() { std::string().swap(finished_); }
  // What the recording said last (its size limit reached), "" for nothing.
  std::string recording_news();

 private:
  // The next key of the queue, waiting for one; Esc as described above.
  KeyEvent next_key();
  void present(const Framebuffer& fb);
  void present_if_due(const Framebuffer& fb);
  // Gives the page its turn (drawing, key presses) and comes back as soon as it is over.
  void give_turn();

  int speed_;
  bool ended_ = false;
  KeyRequest request_ = KeyRequest::AnyKey;
  std::deque<KeyEvent> keys_;
  // The canvas pixels (bytes R, G, B, A in memory order), and each colour number's pixel.
  std::vector<uint32_t> rgba_;
  uint32_t pixel_of_colour_[16];
  double last_present_ = -1e9;
  double last_turn_ = 0;
  double next_generation_due_ = 0;
  const Framebuffer* shown_ = nullptr;
  std::unique_ptr<ScreenRecorder> recorder_;
  int64_t recorded_generations_ = 0;
  std::string finished_, news_;
};

}  // namespace frognet
