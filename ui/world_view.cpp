#include "ui/world_view.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

#include "model/format.h"
#include "model/world_map.h"

namespace frognet {

const int wo_col[8] = {4, 2, 9, 14, 3, 5, 15, 0};

namespace {

constexpr int FROG_COLOUR = 15;
constexpr int EYE_COLOUR = 0;
constexpr int RAMP_Y = 330;
// Only the squares inside the two outer rings are shown.
constexpr int SHOWN_FIRST = 2;
constexpr int SHOWN_LAST = 17;

bool shown(int x, int y) {
  return x >= SHOWN_FIRST && x <= SHOWN_LAST && y >= SHOWN_FIRST && y <= SHOWN_LAST;
}

}  // namespace

int square_colour(int value) { return value >= 0 && value < 8 ? wo_col[value] : wo_col[0]; }

void plot_square(Screen& scr, const WorldState& w, int x, int y) {
  if (!shown(x, y)) return;
  plot_n(scr, WO_PO_X + WS * (x - SHOWN_FIRST), WO_PO_Y + WS * (y - SHOWN_FIRST), WS,
         square_colour(world_at(w, x, y)));
}

void plot_World(Screen& scr, const WorldState& w, const Display& d) {
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) plot_square(scr, w, i + SHOWN_FIRST, j + SHOWN_FIRST);
  plot_frog(scr, w, WO_PO_X, WO_PO_Y);
  const int row = d.SCR ? 1 : 0;
  for (int i = 0; i < 16; ++i) plot_n(scr, WO_PO_X + WS * i, RAMP_Y, WS, d.GREY[row][i]);
}

void plot_frog(Screen& scr, const WorldState& w, int x, int y) {
  // An agent on a square outside the window (only a map without its wall rings lets it
  // get there) is not drawn, so it never paints over the rest of the screen.
  if (!shown(w.Pox, w.Poy)) return;
  const int x0 = x + WS * w.Pox - 16;
  const int y0 = y + WS * w.Poy - 16;
  plot_n(scr, x0, y0, WS, FROG_COLOUR);
  int ex1 = 1, ey1 = 1, ex2 = 5, ey2 = 1;  // "n"
  switch (w.Direc) {
    case 's': ex1 = 1; ey1 = 5; ex2 = 5; ey2 = 5; break;
    case 'e': ex1 = 5; ey1 = 1; ex2 = 5; ey2 = 5; break;
    case 'w': ex1 = 1; ey1 = 1; ex2 = 1; ey2 = 5; break;
    default: break;
  }
  plot_4(scr, x0 + ex1, y0 + ey1, EYE_COLOUR);
  plot_4(scr, x0 + ex2, y0 + ey2, EYE_COLOUR);
}

void draw_motor_step(Screen& scr, const WorldState& w, const MotorStep& step) {
  switch (step.status) {
    case 'm':
      plot_square(scr, w, step.old_x, step.old_y);
      plot_frog(scr, w, WO_PO_X, WO_PO_Y);
      break;
    case 'l':
    case 'r':
      plot_frog(scr, w, WO_PO_X, WO_PO_Y);
      break;
    default:
      break;
  }
}

namespace {

// Formatting a real costs more than drawing the whole read-out, and the drives change only
// when the motor step evaluates; so each field keeps the last value it formatted (compared
// bit for bit, which tells -0.0 and every NaN apart) with the text printf made of it.
// The memory is kept per thread: simulations may run side by side in threads.
class RealText {
 public:
  explicit RealText(const char* fmt) : fmt_(fmt) {}
  const std::string& of(double v) {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    if (!valid_ || bits != bits_) {
      text_ = format(fmt_, v);
      bits_ = bits;
      valid_ = true;
    }
    return text_;
  }

 private:
  const char* fmt_;
  bool valid_ = false;
  uint64_t bits_ = 0;
  std::string text_;
};

// " %6lld" without printf.
std::string generation_text(int64_t gen) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, gen).ptr;
  const size_t n = static_cast<size_t>(end - digits);
  std::string text(1 + (n < 6 ? 6 - n : 0), ' ');
  return text.append(digits, n);
}

}  // namespace

void show_LMRG(Screen& scr, const Params& p, const WorldState& w, int64_t Gen) {
  static thread_local RealText threshold_text("%1.2f");
  static thread_local RealText drive_text[3] = {RealText(" %3.1f"), RealText(" %3.1f"), RealText(" %3.1f")};
  const double t = (w.Left + w.Move + w.Right) / 3.0 * p.MOTOR_TH;
  scr.place_cursor(70, 22);
  if (t < 10.0) scr.write(" ");
  scr.write(threshold_text.of(t));

  scr.place_cursor(64, 23);
  int field = 0;
  for (double v : {w.Left, w.Move, w.Right}) {
    if (v < 10.0) scr.write(" ");
    if (v > 99.9)
      scr.write(" **.*");
    else
      scr.write(drive_text[field].of(v));
    ++field;
  }

  scr.place_cursor(67, 25);
  scr.write(generation_text(Gen));
}

}  // namespace frognet
