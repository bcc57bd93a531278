#pragma once
// The window backend (SDL2): shows the framebuffer in a resizable window at an integer
// scale, turns key presses into the screen's key codes, paces runs and rings the bell.
// F12 is no key of the program: it saves the screen as a PNG in the working directory and
// names the file in the window title for a few seconds. F11 neither: it starts a recording
// of the screen into the first free frognet-rec-N.gif there (a frame every 5 generations and
// at every key the program waits for, played at 20 frames a second: the pace of a run at
// the default speed); the title says that it records, and F11 again (or the end of the
// program) puts the file in place and names it.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ui/screen.h"

namespace frognet {
class ScreenRecorder;
}

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace frognet {

class SdlBackend : public Backend {
 public:
  // `generations_per_second` paces runs (100: a 250-generation sweep takes 2.5 s);
  // 0 (or less) runs as fast as the machine allows.
  explicit SdlBackend(int generations_per_second = 100);
  ~SdlBackend() override;
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // 0, or 1 when SDL cannot start, 2 without a window, 3 without a renderer, 4 without a
  // texture; the reason goes to standard error.
  // Without a display (DISPLAY and WAYLAND_DISPLAY unset for the X11 and Wayland drivers)
  // SDL is not started at all; a display that does not answer within 1.5 s ends the
  // program with exit status 1.
  int open() override;
  void close() override;
  // True when the last open() failed.
  bool open_failed() const { return open_failed_; }
  // These throw SessionEnd once the window has been closed (or never opened).
  KeyEvent wait_key(const Framebuffer& fb) override;
  bool key_waiting(const Framebuffer& fb) override;
  void pause(int ms, const Framebuffer& fb) override;
  void bell() override;
  void generation_done(const Framebuffer& fb) override;

 private:
  using Clock = std::chrono::steady_clock;

  void pump();
  void handle(const SDL_Event& e);
  void key_down(const SDL_Event& e);
  void text_input(const char* utf8);
  void end_if_closed() const;
  void present(const Framebuffer& fb);
  void present_if_due(const Framebuffer& fb);
  void redraw(bool flash);
  bool open_audio();
  void save_screenshot();
  void restore_title_when_due();
  void show_title(const std::string& title);  // for a few seconds
  std::string base_title() const;
  void toggle_recording();
  void stop_recording();

  int speed_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  uint32_t audio_ = 0;
  bool audio_tried_ = false;
  std::vector<int16_t> tone_;
  bool closed_ = false;
  bool open_failed_ = false;
  std::deque<KeyEvent> keys_;
  std::vector<uint32_t> argb_;
  Clock::time_point last_present_{};
  Clock::time_point next_generation_due_{};
  // The framebuffer last handed in, which F12 saves.
  const Framebuffer* shown_ = nullptr;
  Clock::time_point title_until_{};
  bool title_changed_ = false;
  // The recording F11 started, and the generations run since.
  std::unique_ptr<ScreenRecorder> recording_;
  int64_t recorded_generations_ = 0;
  bool closing_ = false;
};

}  // namespace frognet
