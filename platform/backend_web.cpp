#include "platform/backend_web.h"

#include <emscripten.h>

#include <algorithm>

#include "platform/key_map.h"
#include "platform/recorder.h"

namespace frognet {

namespace {

constexpr double kFrameMs = 1000.0 / 60;
// A run that has fallen this far behind its beat (a slow generation, or the first
// generation of a run) starts the beat afresh instead of racing to catch up.
constexpr double kBeatSlackMs = 100;
// How long a wait for a key sleeps before it looks again when no key press wakes it.
constexpr int kKeyWaitMs = 250;

// The page side (web/page.js) keeps the canvas, the title, the tone and the key presses.
EM_JS(int, page_open, (), { return Module.frognetPage.open() ? 1 : 0; });
EM_JS(void, page_show, (const uint32_t* rgba, int bytes), { Module.frognetPage.show(rgba, bytes); });
EM_JS(void, page_waiting_for_key, (int waiting), { Module.frognetPage.waiting = !!waiting; });
EM_JS(int, page_hidden, (), { return document.hidden ? 1 : 0; });
EM_JS(void, page_bell, (), { Module.frognetPage.bell(); });
EM_JS(void, page_ended, (), { Module.frognetPage.ended(); });
EM_JS(void, page_key_request, (int what), { Module.frognetPage.keyRequest(what); });
EM_JS(void, page_asking_to_end, (int asking), { Module.frognetPage.askingToEnd(!!asking); });
// A message to itself lets the browser run its queued tasks and draw, without the few
// milliseconds a timer of 0 may take. A hidden page holds the run here until it is shown
// again, so that a tab in the background costs nothing.
EM_ASYNC_JS(void, page_turn, (), {
  await new Promise(resolve => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });
  await Module.frognetPage.whenShown();
});
// Sleeps until the next key press or `ms` milliseconds, whichever comes first.
EM_ASYNC_JS(void, page_key_or_timeout, (int ms),
            { await Module.frognetPage.nextKeyPress(ms); });

}  // namespace

WebBackend::WebBackend(int generations_per_second)
    : speed_(std::max(0, generations_per_second)),
      rgba_(static_cast<size_t>(SCREEN_W) * SCREEN_H, 0xff000000u) {
  for (int c = 0; c < 16; ++c) {
    const uint32_t rgb = palette_rgb(c);
    pixel_of_colour_[c] = 0xff000000u | (rgb & 0xff) << 16 | (rgb & 0xff00) | (rgb >> 16 & 0xff);
  }
}

int WebBackend::open() {
  ended_ = false;
  keys_.clear();
  if (page_open() == 0) return 1;
  present(Framebuffer{});
  return 0;
}

void WebBackend::close() {
  if (ended_) return;
  ended_ = true;
  page_waiting_for_key(0);
  page_ended();
}

bool WebBackend::key_pressed(std::string_view key, bool ctrl, bool alt, bool meta) {
  if (ended_) return false;
  const std::vector<KeyEvent> keys = keys_from_dom(key, ctrl, alt, meta);
  keys_.insert(keys_.end(), keys.begin(), keys.end());
  return !keys.empty();
}

void WebBackend::present(const Framebuffer& fb) {
  // A colour number above 15 shows its low four bits, as palette_rgb does.
  for (size_t i = 0; i < fb.px.size(); ++i) rgba_[i] = pixel_of_colour_[fb.px[i] & 15];
  page_show(rgba_.data(), static_cast<int>(rgba_.size() * sizeof(uint32_t)));
  last_present_ = emscripten_get_now();
}

void WebBackend::present_if_due(const Framebuffer& fb) {
  if (emscripten_get_now() - last_present_ >= kFrameMs) present(fb);
}

void WebBackend::give_turn() {
  page_turn();
  last_turn_ = emscripten_get_now();
}

KeyEvent WebBackend::next_key() {
  if (keys_.empty()) {
    page_waiting_for_key(1);
    while (keys_.empty()) page_key_or_timeout(kKeyWaitMs);
    page_waiting_for_key(0);
  }
  last_turn_ = emscripten_get_now();
  KeyEvent k = keys_.front();
  keys_.pop_front();
  return k;
}

KeyEvent WebBackend::wait_key(const Framebuffer& fb) {
  // Longer than any line a prompt takes (a file name: 255 characters and the blanks before).
  constexpr int kLongestLine = 512;
  shown_ = &fb;
  if (recorder_) recorder_->key_wait(fb);
  present(fb);
  for (;;) {
    const KeyEvent k = next_key();
    if (k.code != KEY_ESC) return k;
    switch (request_) {
      case KeyRequest::Menu: {
        page_asking_to_end(1);
        const KeyEvent answer = next_key();
        page_asking_to_end(0);
        if (answer.code == KEY_ESC) return answer;
        continue;  // the question took the key: the menu waits on
      }
      case KeyRequest::Number:
      case KeyRequest::Seed:
      case KeyRequest::Name:
        // Backspace on an empty line does nothing, so this many empty any line.
        keys_.push_front(KeyEvent{KEY_RETURN, 0});
        for (int i = 1; i < kLongestLine; ++i) keys_.push_front(KeyEvent{KEY_BACKSPACE, 0});
        return KeyEvent{KEY_BACKSPACE, 0};
      default:
        return k;
    }
  }
}

bool WebBackend::key_waiting(const Framebuffer& fb) {
  shown_ = &fb;
  // Key presses reach the queue only in the page's turn: a loop that polls gives it one
  // once a frame, as a run does.
  if (emscripten_get_now() - last_turn_ >= kFrameMs) {
    present(fb);
    give_turn();
  } else {
    present_if_due(fb);
  }
  return !keys_.empty();
}

void WebBackend::pause(int ms, const Framebuffer& fb) {
  present(fb);
  emscripten_sleep(static_cast<unsigned>(std::max(0, ms)));
  last_turn_ = emscripten_get_now();
}

// Paces the run; however fast it goes, the key test that follows gives the page its turn
// once a frame.
void WebBackend::generation_done(const Framebuffer& fb) {
  shown_ = &fb;
  if (recorder_) recorder_->generation(++recorded_generations_, fb);
  if (speed_ <= 0) return;
  double now = emscripten_get_now();
  if (next_generation_due_ + kBeatSlackMs < now) next_generation_due_ = now;
  next_generation_due_ += 1000.0 / speed_;
  // A key typed meanwhile ends the wait: the run stops at once, not at the end of the beat.
  while (now < next_generation_due_ && keys_.empty()) {
    present_if_due(fb);
    emscripten_sleep(static_cast<unsigned>(std::min(next_generation_due_ - now, kFrameMs)));
    now = emscripten_get_now();
    last_turn_ = now;
    if (page_hidden()) {
      give_turn();  // held until the page is shown again
      now = emscripten_get_now();
      next_generation_due_ = now;
    }
  }
}

void WebBackend::key_request(KeyRequest what) {
  request_ = what;
  if (!ended_) page_key_request(static_cast<int>(what));
}

void WebBackend::set_speed(int generations_per_second) {
  speed_ = std::max(0, generations_per_second);
  next_generation_due_ = 0;  // the new beat starts at the next generation
}

void WebBackend::bell() {
  if (!ended_) page_bell();
}

}  // namespace frognet

namespace frognet {

WebBackend::~WebBackend() = default;

int WebBackend::toggle_recording() {
  if (recorder_) {
    recorder_->stop();
    finished_ = recorder_->whole();
    recorder_.reset();
    return 0;
  }
  if (!shown_) return -1;
  recorder_ = std::make_unique<ScreenRecorder>();
  recorder_->say = [this](const std::string& m) { news_ = m; };
  recorded_generations_ = 0;
  if (!recorder_->start_in_memory("the recording", 0, *shown_)) {
    news_ = "the recording could not start: " + recorder_->error();
    recorder_.reset();
    return -1;
  }
  return 1;
}

std::string WebBackend::recording_news() {
  std::string n;
  n.swap(news_);
  return n;
}

}  // namespace frognet
