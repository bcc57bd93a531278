#pragma once
// A queue-fed screen that keeps a copy of the picture at every key wait, for drawings that
// are wiped again once their key arrives (the full NT bars, the weight plot).

#include <string>
#include <vector>

#include "support/test_screen.h"

namespace frognet::testing {

struct Snapshot {
  Framebuffer fb;
  std::string row1;  // text row 1 as shown
  int at(int x, int y) const { return fb.at(x, y); }
};

class SnapshotBackend : public QueueBackend {
 public:
  const Screen* screen = nullptr;
  std::vector<Snapshot> shots;

  KeyEvent wait_key(const Framebuffer& fb) override {
    shots.push_back({fb, screen ? screen->text_row(1) : std::string()});
    return QueueBackend::wait_key(fb);
  }
};

struct SnapshotScreen {
  SnapshotBackend backend;
  Screen screen{backend};
  SnapshotScreen() {
    backend.screen = &screen;
    screen.open();
  }
  void type(const std::string& chars) {
    for (unsigned char c : chars) backend.keys.push_back({c, 0});
  }
  void ext(int scan) { backend.keys.push_back({0, scan}); }
};

// The pixels a line covers, as the screen draws it.
inline std::vector<std::pair<int, int>> line_pixels(int x1, int y1, int x2, int y2) {
  TestScreen scratch;
  scratch.screen.set_colour(1);
  scratch.screen.line(x1, y1, x2, y2);
  std::vector<std::pair<int, int>> px;
  for (int y = 0; y < SCREEN_H; ++y)
    for (int x = 0; x < SCREEN_W; ++x)
      if (scratch.screen.read_pixel(x, y) == 1) px.emplace_back(x, y);
  return px;
}

}  // namespace frognet::testing
