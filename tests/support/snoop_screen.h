#pragma once
// A queue-fed screen that also remembers what the text screen showed at the moments a
// dialog cannot be looked at from outside: each RETURN handed over (the question with its
// typed answer) and each pause (a message held on screen).

#include <string>
#include <vector>

#include "ui/text_lines.h"
#include "support/test_screen.h"

namespace frognet::testing {

// A text row without its trailing blanks and the dot that blanked rows keep in column 80.
inline std::string shown(const std::string& row) {
  std::string s = row;
  if (!s.empty() && static_cast<unsigned char>(s.back()) == 0xFA) s.pop_back();
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The key menu line for DispUp, as shown.
inline std::string menu_for(char DispUp) {
  TestScreen ref;
  menu_line(ref.screen, DispUp);
  return shown(ref.row(1));
}

class SnoopBackend : public QueueBackend {
 public:
  const Screen* screen = nullptr;
  std::vector<std::string> answered;  // row 1 as each RETURN was taken
  std::vector<std::string> paused;    // row 1 during each pause
  std::vector<std::vector<std::string>> screens_at_return;  // rows 1..25 at each RETURN
  std::vector<std::string> saves_failed;  // what the save dialog told its backend

  KeyEvent wait_key(const Framebuffer& fb) override {
    if (screen && !keys.empty() && keys.front().code == KEY_RETURN) {
      answered.push_back(shown(screen->text_row(1)));
      std::vector<std::string> rows;
      for (int r = 1; r <= 25; ++r) rows.push_back(shown(screen->text_row(r)));
      screens_at_return.push_back(rows);
    }
    return QueueBackend::wait_key(fb);
  }
  void pause(int ms, const Framebuffer& fb) override {
    if (screen) paused.push_back(shown(screen->text_row(1)));
    QueueBackend::pause(ms, fb);
  }
  void save_failed(const std::string& message) override { saves_failed.push_back(message); }
};

struct SnoopScreen {
  SnoopBackend backend;
  Screen screen{backend};
  SnoopScreen() {
    backend.screen = &screen;
    screen.open();
  }
  void type(const std::string& chars) {
    for (unsigned char c : chars) backend.keys.push_back({c, 0});
  }
  // One answer line: the characters and RETURN.
  void answer(const std::string& line) {
    type(line);
    key(KEY_RETURN);
  }
  void key(int code) { backend.keys.push_back({code, 0}); }
  void ext(int scan) { backend.keys.push_back({0, scan}); }
  std::string row(int r) const { return shown(screen.text_row(r)); }
};

}  // namespace frognet::testing
