#pragma once
// A screen whose keys come from a queue, for driving interactive code in tests.

#include <deque>
#include <string>

#include "ui/screen.h"

namespace frognet::testing {

class QueueBackend : public Backend {
 public:
  std::deque<KeyEvent> keys;
  int bells = 0;
  int pauses_ms = 0;
  int waits = 0;  // blocking key requests
  int open() override { return 0; }
  void close() override {}
  KeyEvent wait_key(const Framebuffer&) override {
    ++waits;
    if (keys.empty()) throw SessionEnd{};
    KeyEvent k = keys.front();
    keys.pop_front();
    return k;
  }
  bool key_waiting(const Framebuffer&) override { return !keys.empty(); }
  void pause(int ms, const Framebuffer&) override { pauses_ms += ms; }
  void bell() override { ++bells; }
};

struct TestScreen {
  QueueBackend backend;
  Screen screen{backend};
  TestScreen() { screen.open(); }
  // Characters typed, each one key.
  void type(const std::string& chars) {
    for (unsigned char c : chars) backend.keys.push_back({c, 0});
  }
  void key(int code) { backend.keys.push_back({code, 0}); }
  void ext(int scan) { backend.keys.push_back({0, scan}); }
  std::string row(int r) const { return screen.text_row(r); }
};

}  // namespace frognet::testing
