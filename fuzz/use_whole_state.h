#pragma once
// Everything that reads a state, for the snapshot fuzz target and the snapshot tests: text
// written at the screen's cursor before anything places it, generations with all their
// drawing, every upper display and menu line, the bars, the neighbour and weight plots, the
// cell inspector, the world, a dump and a snapshot. The interactive views are closed by keys from a
// queue; a scan code waiting on the restored screen may take the place of one.

#include <deque>
#include <string>

#include "ui/driver.h"
#include "ui/snapshot.h"
#include "io/state_dump.h"
#include "ui/bars.h"
#include "ui/plots.h"
#include "ui/screen.h"
#include "ui/text_lines.h"
#include "ui/upper.h"
#include "ui/inspector.h"

namespace frognet::fuzzing {

class KeysBackend : public Backend {
 public:
  std::deque<KeyEvent> keys;
  int open() override { return 0; }
  void close() override {}
  KeyEvent wait_key(const Framebuffer&) override {
    if (keys.empty()) throw SessionEnd{};
    KeyEvent k = keys.front();
    keys.pop_front();
    return k;
  }
  bool key_waiting(const Framebuffer&) override { return !keys.empty(); }
  void pause(int, const Framebuffer&) override {}
  void bell() override {}
};

// Returns a snapshot of what the state and the screen became: the program never makes one
// that it would refuse to restore.
inline std::string use_whole_state(System& s, const Screen::Contents& contents, int generations) {
  KeysBackend keys;
  Screen scr(keys);
  scr.set_contents(contents);
  scr.write("at the cursor\n");
  for (int g = 0; g < generations; ++g) run_generation(scr, s);
  for (char up : {'M', 'B', 'F', 'A', 'C', 'P', '?'}) {
    s.disp.DispUp = up;
    menu_line(scr, up);
    display_up(scr, s);
  }
  plot_nei(scr, s.net, s.disp);
  redraw_world(scr, s);
  try {
    for (int i = 0; i < 3; ++i) keys.keys.push_back({'x', 0});
    bars(scr, 1, s.net, s.disp);
    keys.keys.push_back({0, SCAN_RIGHT});
    keys.keys.push_back({0, SCAN_DOWN});
    keys.keys.push_back({'x', 0});
    show_cell(scr, s);
    keys.keys.push_back({0, SCAN_LEFT});
    keys.keys.push_back({'x', 0});
    plot_wei(scr, s.net, s.disp);
  } catch (const SessionEnd&) {
  }
  if (dump_state(s).empty()) return {};
  return encode_snapshot(s, scr.contents());
}

}  // namespace frognet::fuzzing
