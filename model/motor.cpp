#include "model/motor.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

#include "io/console.h"
#include "ui/screen.h"
#include "model/world_map.h"

namespace frognet {

namespace {

constexpr double reinforce = 4.0;
constexpr int GROUP_SIZE = 6;
constexpr int PAUSE_AT_RESET = 100;
constexpr int PAUSE_AFTER_ACTION = 45;

// Mean LastTir of a motor group. Summed in double: six saturated intervals would overflow
// a 32-bit sum, and below that the double sum is exact.
double group_drive(const Network& net, int first) {
  double sum = 0.0;
  for (int c = first; c < first + GROUP_SIZE; ++c) sum += net.LastTir[c];
  return sum / 6.0;
}

// Adds the reward to every cell of first..last that exists; a range from the structure
// file may reach outside the cells.
void reward(Network& net, int first, int last) {
  if (first < 0) first = 0;
  if (last > N_C - 1) last = N_C - 1;
  for (int c = first; c <= last; ++c)
    net.AuxInp[c] = static_cast<float>(static_cast<double>(net.AuxInp[c]) + reinforce);
}

void step_forward(WorldState& w) {
  switch (w.Direc) {
    case 'n': --w.Poy; break;
    case 'e': ++w.Pox; break;
    case 's': ++w.Poy; break;
    case 'w': --w.Pox; break;
    default: break;
  }
}

char turned_left(char d) {
  switch (d) {
    case 'n': return 'w';
    case 'w': return 's';
    case 's': return 'e';
    case 'e': return 'n';
    default: return d;
  }
}

char turned_right(char d) {
  switch (d) {
    case 'n': return 'e';
    case 'e': return 's';
    case 's': return 'w';
    case 'w': return 'n';
    default: return d;
  }
}

}  // namespace

char motor_navigation(Screen& scr, const Params& p, WorldState& w, Network& net, bool reset) {
  char status = MOTOR_NONE;
  if (reset) w.pause = PAUSE_AT_RESET;
  if (w.pause > 0) {
    --w.pause;
    return MOTOR_NONE;
  }

  const int opox = w.Pox;
  const int opoy = w.Poy;
  w.Left = group_drive(net, LEF);
  w.Move = group_drive(net, MOV);
  w.Right = group_drive(net, RIG);
  const double mean = (w.Left + w.Move + w.Right) / 3.0;

  if (mean * p.MOTOR_TH > w.Move) {
    status = 'm';
    step_forward(w);
  } else if (mean * p.MOTOR_TH > w.Left) {
    status = 'l';
    w.Direc = turned_left(w.Direc);
  } else if (mean * p.MOTOR_TH > w.Right) {
    status = 'r';
    w.Direc = turned_right(w.Direc);
  }

  // Standing on a wall, after a step or not, is a collision; a square off the map counts
  // as a wall, so the agent never leaves the map.
  if (world_at(w, w.Pox, w.Poy) == 0) {
    status = 'c';
    w.Pox = opox;
    w.Poy = opoy;
  }
  if (status == MOTOR_NONE) return MOTOR_NONE;

  switch (status) {
    case 'm': {
      char& square = w.World[w.Poy][w.Pox];
      if (square > 1) {
        --square;
        reward(net, w.PLEAb, w.PLEAe);
      }
      plot_square(scr, w, opox, opoy);
      plot_frog(scr, w, WO_PO_X, WO_PO_Y);
      break;
    }
    case 'l':
    case 'r':
      plot_frog(scr, w, WO_PO_X, WO_PO_Y);
      break;
    case 'c':
      reward(net, w.PAINb, w.PAINe);
      break;
  }
  w.pause += PAUSE_AFTER_ACTION;
  return status;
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
