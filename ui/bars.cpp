#include "ui/bars.h"

#include <cmath>

#include "ui/plot_colours.h"
#include "ui/screen.h"
#include "ui/text_lines.h"

namespace frognet {

namespace {

constexpr int level[MNT] = {0, 80, 160, 240, 320, 400, 480, 560};  // left edge of each NT column
constexpr float sz = 40.0f;  // pixels per unit of natural logarithm
constexpr int sca = 3;       // pixel rows per bar row
constexpr int y_margin = 16;
constexpr int TICK_TOP = 16, TICK_BOTTOM = 26;

// The x at which a level v is drawn in the column starting at `left`:
// left + 40 ln(1 + v), truncated toward zero.
// Ends beyond the screen are pulled in to one pixel past its edge; the line is clipped
// there anyway, so the picture is the same and no line ever runs to a far-off coordinate.
// A level of -1 or below has no logarithm. It is drawn as the limit that levels just above
// -1 approach: the bar runs to the left edge of the screen and its end (the white dot of a
// secondary level) lies off the screen. A level that is not a number is drawn the same way.
int level_x(int left, double v) {
  const double arg = 1.0 + v;
  if (!(arg > 0.0)) return -1;
  const double x = static_cast<double>(left) + static_cast<double>(sz) * std::log(arg);
  if (x < -1.0) return -1;
  if (x > static_cast<double>(SCREEN_W)) return SCREEN_W;
  return static_cast<int>(x);
}

void blank(Screen& scr, int inc) {
  if (inc > 1) {
    clean_upside(scr);
  } else {
    for (int r = 1; r <= 20; ++r) clean_line(scr, r);
  }
}

void draw_ticks(Screen& scr) {
  scr.set_colour(7);
  for (int i = 0; i < MNT; ++i) {
    for (int k : {2, 3, 5}) {
      const int x = level[i] + static_cast<int>(std::floor(static_cast<double>(sz) * std::log(k)));
      scr.line(x, TICK_TOP, x, TICK_BOTTOM);
    }
  }
}

}  // namespace

void bars(Screen& scr, int inc, const Network& net, const Display& d) {
  // A step below 1 would never advance; it is taken as 1, the full view.
  if (inc < 1) inc = 1;

  blank(scr, inc);
  draw_ticks(scr);

  for (int c = 0; c < N_C; c += inc) {
    const int y = y_margin + sca * (c / inc);
    for (int i = 0; i < MNT; ++i) {
      // Column 0 takes the colour of the cell's type, the others that of their NT.
      scr.set_colour(kind_colour(d, i == 0 ? net.Type[c] : i));
      const double p = static_cast<double>(net.NtInp1[c][i]) * static_cast<double>(net.SynEq[c][i]);
      const double s = static_cast<double>(net.NtInp2[c][i]) * static_cast<double>(net.SynEq[c][i]);
      scr.line(level[i], y, level_x(level[i], p), y);
      scr.set_pixel(level_x(level[i], s), y + 1, 15);
    }
  }

  if (inc == 1) {
    // An extended key comes as 0 and a scan code; both are read, so the scan code is not
    // left over to be taken as the next menu command.
    scr.key_request(KeyRequest::AnyKey);
    if (scr.wait_key() == 0) scr.wait_key();
    for (int r = 1; r <= 20; ++r) clean_line(scr, r);
  }
}

}  // namespace frognet
