#include "platform/backend_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "model/error.h"
#include "ui/font.h"
#include "platform/key_map.h"
#include "platform/png.h"
#include "platform/recorder.h"
#include "model/format.h"

namespace frognet {

namespace {

using std::chrono::milliseconds;

constexpr auto kFrameInterval = std::chrono::microseconds(1000000 / 60);
// A run that has fallen this far behind its beat (a slow generation, or the first
// generation of a run) starts the beat afresh instead of racing to catch up.
constexpr auto kBeatSlack = milliseconds(100);

// How long the window title names a saved screenshot.
constexpr auto kTitleShown = milliseconds(4000);

constexpr int kToneRate = 44100;
constexpr int kToneHz = 800;
constexpr int kToneMs = 120;

std::optional<NamedKey> named_key_of(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return NamedKey::Return;
    case SDLK_ESCAPE: return NamedKey::Esc;
    case SDLK_BACKSPACE: return NamedKey::Backspace;
    case SDLK_TAB: return NamedKey::Tab;
    case SDLK_UP: return NamedKey::Up;
    case SDLK_DOWN: return NamedKey::Down;
    case SDLK_LEFT: return NamedKey::Left;
    case SDLK_RIGHT: return NamedKey::Right;
    case SDLK_HOME: return NamedKey::Home;
    case SDLK_END: return NamedKey::End;
    case SDLK_PAGEUP: return NamedKey::PageUp;
    case SDLK_PAGEDOWN: return NamedKey::PageDown;
    case SDLK_INSERT: return NamedKey::Insert;
    case SDLK_DELETE: return NamedKey::Delete;
    case SDLK_F1: case SDLK_F2: case SDLK_F3: case SDLK_F4: case SDLK_F5:
    case SDLK_F6: case SDLK_F7: case SDLK_F8: case SDLK_F9: case SDLK_F10:
      return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + static_cast<int>(sym - SDLK_F1));
    default: return std::nullopt;
  }
}

// The keypad's second meaning, when Num Lock is off.
std::optional<NamedKey> keypad_key_of(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_8: return NamedKey::Up;
    case SDLK_KP_2: return NamedKey::Down;
    case SDLK_KP_4: return NamedKey::Left;
    case SDLK_KP_6: return NamedKey::Right;
    case SDLK_KP_7: return NamedKey::Home;
    case SDLK_KP_1: return NamedKey::End;
    case SDLK_KP_9: return NamedKey::PageUp;
    case SDLK_KP_3: return NamedKey::PageDown;
    case SDLK_KP_0: return NamedKey::Insert;
    case SDLK_KP_PERIOD: return NamedKey::Delete;
    default: return std::nullopt;
  }
}

}  // namespace

namespace {

const char* const kWhatToDo =
    "Run frognet in a desktop session (X11 or Wayland), or use frognet-batch, which needs no "
    "display";

// Why the video driver SDL will choose can find no display, or null. Only the drivers that
// need one are checked: a driver named in SDL_VIDEODRIVER such as "offscreen" or "kmsdrm"
// is left to SDL.
const char* missing_display() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const std::string d = driver ? driver : "";
  const bool x11 = d.empty() || d.find("x11") != std::string::npos;
  const bool wayland = d.empty() || d.find("wayland") != std::string::npos;
  if (!x11 && !wayland) return nullptr;
  const char* display = std::getenv("DISPLAY");
  const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
  const bool has_x11 = display && *display;
  const bool has_wayland = wayland_display && *wayland_display;
  if ((x11 && has_x11) || (wayland && has_wayland)) return nullptr;
  if (x11 && wayland) return "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
  return x11 ? "no display: DISPLAY is not set" : "no display: WAYLAND_DISPLAY is not set";
}

// Ends the program with a message when the display has not answered within 1.5 s of the
// start of SDL_Init, so that the program never hangs without a window.
class StartWatchdog {
 public:
  StartWatchdog()
      : thread_([this] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (done_cv_.wait_for(lock, std::chrono::milliseconds(1500), [this] { return done_; }))
            return;
          std::fprintf(stderr, "frognet: the display did not answer within 1.5 s. %s\n", kWhatToDo);
          std::fflush(stderr);
          std::_Exit(1);
        }) {}
  ~StartWatchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    thread_.join();
  }
  StartWatchdog(const StartWatchdog&) = delete;
  StartWatchdog& operator=(const StartWatchdog&) = delete;

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace

SdlBackend::SdlBackend(int generations_per_second)
    : speed_(std::max(0, generations_per_second)),
      argb_(static_cast<size_t>(SCREEN_W) * SCREEN_H, 0xFF000000u) {}

SdlBackend::~SdlBackend() { close(); }

int SdlBackend::open() {
  close();
  closed_ = false;
  open_failed_ = true;
  if (const char* missing = missing_display()) {
    std::fprintf(stderr, "frognet: %s. %s\n", missing, kWhatToDo);
    return 1;
  }
  // Some video drivers wait for ever for a display that does not answer.
  StartWatchdog watchdog;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");  // nearest neighbour
  // With no driver named and no Wayland display, only X11 can serve: SDL would otherwise
  // try Wayland first, whose library prints "XDG_RUNTIME_DIR is invalid" of its own.
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
  const bool only_x11 = (!asked || !*asked) && (!wayland_display || !*wayland_display);
  if (only_x11) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    if (only_x11) {
      const char* x11 = std::getenv("DISPLAY");
      std::fprintf(stderr, "frognet: no display answers (DISPLAY \"%s\", WAYLAND_DISPLAY \"\"; SDL: %s). %s\n",
                   x11 ? x11 : "", SDL_GetError(), kWhatToDo);
    } else {
      std::fprintf(stderr, "frognet: cannot start the display: %s. %s\n", SDL_GetError(), kWhatToDo);
    }
    return 1;
  }
  // Without a driver named, SDL falls back to one that shows nothing (offscreen) when no
  // display answers; the program would then wait for keys that can never come.
  const char* chosen = SDL_GetCurrentVideoDriver();
  if ((!asked || !*asked) && chosen &&
      (std::strcmp(chosen, "offscreen") == 0 || std::strcmp(chosen, "dummy") == 0 ||
       std::strcmp(chosen, "evdev") == 0)) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::fprintf(stderr,
                 "frognet: no display answers (DISPLAY \"%s\", WAYLAND_DISPLAY \"%s\"; SDL "
                 "found only its %s driver). %s\n",
                 x11 ? x11 : "", wayland ? wayland : "", chosen, kWhatToDo);
    SDL_Quit();
    return 1;
  }
  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w >= 2 * SCREEN_W &&
      usable.h >= 2 * SCREEN_H)
    scale = 2;
  window_ = SDL_CreateWindow("frognet", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             scale * SCREEN_W, scale * SCREEN_H, SDL_WINDOW_RESIZABLE);
  if (!window_) {
    std::fprintf(stderr, "frognet: cannot open a window: %s\n", SDL_GetError());
    close();
    return 2;
  }
  SDL_SetWindowMinimumSize(window_, SCREEN_W, SCREEN_H);
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) {
    std::fprintf(stderr, "frognet: cannot draw in the window: %s\n", SDL_GetError());
    close();
    return 3;
  }
  // Whole multiples of 640 x 480 only, centred with black bars around.
  SDL_RenderSetLogicalSize(renderer_, SCREEN_W, SCREEN_H);
  SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               SCREEN_W, SCREEN_H);
  if (!texture_) {
    std::fprintf(stderr, "frognet: cannot make the screen image: %s\n", SDL_GetError());
    close();
    return 4;
  }
  SDL_StartTextInput();
  keys_.clear();
  present(Framebuffer{});
  open_failed_ = false;
  return 0;
}

void SdlBackend::close() {
  closing_ = true;
  stop_recording();
  closing_ = false;
  if (audio_) SDL_CloseAudioDevice(audio_);
  audio_ = 0;
  audio_tried_ = false;
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  bool was_started = SDL_WasInit(0) != 0;
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  if (was_started) SDL_Quit();
}

void SdlBackend::end_if_closed() const {
  if (closed_ || !window_) throw SessionEnd{};
}

void SdlBackend::pump() {
  if (!window_) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  restore_title_when_due();
}

std::string SdlBackend::base_title() const {
  return recording_ ? "frognet - recording " + recording_->path() + " (F11 ends it)" : "frognet";
}

void SdlBackend::show_title(const std::string& title) {
  SDL_SetWindowTitle(window_, title.c_str());
  title_until_ = Clock::now() + kTitleShown;
  title_changed_ = true;
}

void SdlBackend::toggle_recording() {
  if (recording_) {
    stop_recording();
    return;
  }
  if (!shown_) return;
  auto rec = std::make_unique<ScreenRecorder>();
  rec->say = [this](const std::string& message) {
    std::fprintf(stderr, "frognet: %s\n", message.c_str());
    show_title("frognet - " + message);
  };
  const std::string name = first_free_recording_name("");
  if (!rec->start(name, 0, *shown_)) {
    std::fprintf(stderr, "frognet: cannot record into \"%s\": %s\n", name.c_str(),
                 rec->error().c_str());
    show_title("frognet - cannot record into " + name + ": " + rec->error());
    return;
  }
  recording_ = std::move(rec);
  recorded_generations_ = 0;
  SDL_SetWindowTitle(window_, base_title().c_str());
  title_changed_ = false;
}

void SdlBackend::stop_recording() {
  if (!recording_) return;
  std::unique_ptr<ScreenRecorder> rec = std::move(recording_);
  const bool was_recording = rec->recording();  // false when the size limit ended it
  if (!rec->stop()) {
    std::fprintf(stderr, "frognet: cannot save the recording \"%s\": %s\n", rec->path().c_str(),
                 rec->error().c_str());
    show_title("frognet - cannot save " + rec->path() + ": " + rec->error());
  } else if (was_recording) {
    const std::string saved = format("saved %s (%lld frames)", rec->path().c_str(),
                                     static_cast<long long>(rec->gif().frames()));
    // At the end of the program the title is gone: standard error names the file.
    if (!window_ || closed_ || closing_) std::fprintf(stderr, "frognet: %s\n", saved.c_str());
    show_title("frognet - " + saved);
  }
}

void SdlBackend::save_screenshot() {
  if (!shown_) return;
  const std::string name = first_free_shot_name("");
  std::string title;
  try {
    write_png(name, *shown_);
    title = "frognet - saved " + name;
  } catch (const FileError& e) {
    // Said in the title and on standard error; the window goes on.
    title = "frognet - cannot save " + name + ": " + e.reason();
    std::fprintf(stderr, "frognet: cannot save the screenshot \"%s\": %s\n", name.c_str(),
                 e.reason().c_str());
  }
  show_title(title);
}

void SdlBackend::restore_title_when_due() {
  if (!title_changed_ || Clock::now() < title_until_) return;
  SDL_SetWindowTitle(window_, base_title().c_str());
  title_changed_ = false;
}

void SdlBackend::handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        redraw(false);
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      redraw(false);
      break;
    case SDL_TEXTINPUT:
      text_input(e.text.text);
      break;
    case SDL_KEYDOWN:
      key_down(e);
      break;
    default:
      break;
  }
}

void SdlBackend::text_input(const char* utf8) {
  // Printable characters come as text, so the keyboard layout and Shift are respected:
  // "B" is Shift+b. A character that code page 437 lacks is no key.
  for (const KeyEvent& k : text_keys(utf8)) keys_.push_back(k);
}

void SdlBackend::key_down(const SDL_Event& e) {
  const SDL_Keycode sym = e.key.keysym.sym;
  const Uint16 mod = e.key.keysym.mod;
  if (sym == SDLK_F12) {
    if (!e.key.repeat) save_screenshot();
    return;
  }
  if (sym == SDLK_F11) {
    if (!e.key.repeat) toggle_recording();
    return;
  }
  std::optional<NamedKey> named = named_key_of(sym);
  if (!named && !(mod & KMOD_NUM)) named = keypad_key_of(sym);
  if (named) {
    keys_.push_back(key_event(*named));
    return;
  }
  // Ctrl and a letter give the control codes 1..26, as on the PC; they come as no text.
  if ((mod & KMOD_CTRL) && !(mod & (KMOD_ALT | KMOD_MODE)))
    if (auto k = control_key(static_cast<uint32_t>(sym))) keys_.push_back(*k);
}

void SdlBackend::present(const Framebuffer& fb) {
  if (!texture_) return;
  for (size_t i = 0; i < argb_.size(); ++i) argb_[i] = 0xFF000000u | palette_rgb(fb.px[i]);
  SDL_UpdateTexture(texture_, nullptr, argb_.data(), SCREEN_W * 4);
  redraw(false);
  last_present_ = Clock::now();
}

void SdlBackend::present_if_due(const Framebuffer& fb) {
  if (Clock::now() - last_present_ >= kFrameInterval) present(fb);
}

void SdlBackend::redraw(bool flash) {
  if (!renderer_ || !texture_) return;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  if (flash) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 110);
    SDL_RenderFillRect(renderer_, nullptr);
  }
  SDL_RenderPresent(renderer_);
}

KeyEvent SdlBackend::wait_key(const Framebuffer& fb) {
  shown_ = &fb;
  end_if_closed();
  if (recording_) recording_->key_wait(fb);
  present(fb);
  for (;;) {
    pump();
    end_if_closed();
    if (!keys_.empty()) {
      KeyEvent k = keys_.front();
      keys_.pop_front();
      return k;
    }
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, 100)) handle(e);
  }
}

bool SdlBackend::key_waiting(const Framebuffer& fb) {
  shown_ = &fb;
  end_if_closed();
  pump();
  end_if_closed();
  present_if_due(fb);
  return !keys_.empty();
}

void SdlBackend::pause(int ms, const Framebuffer& fb) {
  shown_ = &fb;
  end_if_closed();
  present(fb);
  const Clock::time_point until = Clock::now() + milliseconds(std::max(0, ms));
  for (;;) {
    pump();
    end_if_closed();
    auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(std::min<long long>(left, 50)))) handle(e);
  }
}

void SdlBackend::generation_done(const Framebuffer& fb) {
  shown_ = &fb;
  if (recording_) recording_->generation(++recorded_generations_, fb);
  if (!window_ || closed_) return;  // the key test that follows ends the session
  pump();
  if (speed_ > 0) {
    const auto interval = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / speed_));
    Clock::time_point now = Clock::now();
    if (next_generation_due_ + kBeatSlack < now) next_generation_due_ = now;
    next_generation_due_ += interval;
    // A key typed meanwhile ends the wait: the run stops at once, not at the end of the beat.
    while (now < next_generation_due_ && !closed_ && keys_.empty()) {
      present_if_due(fb);
      std::this_thread::sleep_for(std::min<Clock::duration>(next_generation_due_ - now,
                                                            milliseconds(5)));
      pump();
      now = Clock::now();
    }
  }
  present_if_due(fb);
}

bool SdlBackend::open_audio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  SDL_AudioSpec want;
  SDL_zero(want);
  want.freq = kToneRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 512;
  audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (!audio_) return false;
  const int n = kToneRate * kToneMs / 1000, half_period = kToneRate / kToneHz / 2;
  tone_.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) tone_[static_cast<size_t>(i)] = (i / half_period) % 2 ? 3000 : -3000;
  SDL_PauseAudioDevice(audio_, 0);
  return true;
}

void SdlBackend::bell() {
  if (!window_ || closed_) return;
  if (!audio_tried_) {
    audio_tried_ = true;
    open_audio();
  }
  if (audio_) {
    // Bells in quick succession do not pile up into a long tone.
    if (SDL_GetQueuedAudioSize(audio_) < tone_.size() * sizeof(int16_t))
      SDL_QueueAudio(audio_, tone_.data(), static_cast<Uint32>(tone_.size() * sizeof(int16_t)));
    return;
  }
  // No sound: a short flash of the window instead.
  redraw(true);
  SDL_Delay(80);
  redraw(false);
}

}  // namespace frognet
