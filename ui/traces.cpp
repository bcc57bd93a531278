#include "ui/traces.h"

#include <algorithm>

#include "ui/plot_colours.h"
#include "ui/screen.h"
#include "ui/upper.h"
#include "ui/squares.h"

namespace frognet {

namespace {

constexpr int wIDE = SWEEP_WIDTH;  // sweep width in generations
constexpr int STRIP_Y = 194;       // top of the depolarisation strip

void set_up_sweep(Display& d) {
  for (int w = 0; w < WAVES; ++w) d.wave_pos[w] = trace_baseline(w);
  for (auto& column : d.eeg) std::copy(std::begin(d.wave_pos), std::end(d.wave_pos), column);
  d.eeg_ready = true;
}

}  // namespace

int trace_baseline(int wave) { return SCREEN_H - 1 - 24 + 8 * wave; }

void plot_waves(Screen& scr, System& s, bool new_sweep) {
  Display& d = s.disp;
  if (!d.eeg_ready) set_up_sweep(d);
  if (new_sweep && d.DispUp == 'B') display_up(scr, s);  // the bars are refreshed once per sweep

  const int T = d.TimePos;
  if (T < 0 || T >= wIDE) return;  // only count_eeg sets it, always inside the sweep
  for (int w = 0; w < WAVES; ++w) {
    if (T < wIDE - 1) {
      scr.set_colour(0);
      scr.line(2 * T, d.eeg[T][w], 2 * T + 2, d.eeg[T + 1][w]);
    }
    d.eeg[T][w] = d.wave_pos[w] - 2 * d.wave[w];
    if (T > 0) {
      scr.set_colour(kind_colour(s.disp, w + 2));
      scr.line(2 * T, d.eeg[T][w], 2 * T - 2, d.eeg[T - 1][w]);
    }
  }
}

void plot_depo(Screen& scr, const Network& net, const Display& d) {
  const int T = d.TimePos;
  if (T < 0 || T >= wIDE) return;  // no sweep column yet
  for (int c = 0; c < N_C; ++c) {
    int colour = 0;
    if (net.State[c] == 0) {
      // A negative interval (only the cell inspector can set one) is shown like the
      // shortest one, ramp entry 0; 14 and more share entry 14.
      colour = grey_shade(d, std::clamp(net.LastTir[c], 0, 14));
    }
    plot_4(scr, 2 * T, STRIP_Y + 2 * c, colour);
  }
}

}  // namespace frognet
