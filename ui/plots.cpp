#include "ui/plots.h"

#include <cmath>
#include <string>

#include "ui/plot_colours.h"
#include "ui/screen.h"
#include "ui/text_lines.h"
#include "ui/squares.h"

namespace frognet {

namespace {

// Neighbour plot.
constexpr double scale = 10.0;  // weight shade steps per unit of natural logarithm
constexpr int MATRIX_Y = 194;
constexpr int WEIGHT_MATRIX_X = 200;

// Weight plot.
constexpr int s = 6;  // pixels between cell columns
constexpr int bottom = 394;
constexpr int defa = 100;  // y of weight 1, and pixels per unit of natural logarithm
constexpr int top = 0;
constexpr int LINE_TOP = 3;
constexpr int SOURCE_MARK_Y = 398;
constexpr int SCALE_COLOUR = 8;

// The shade step of a weight, trunc(10 ln w). Weights start at 1 and only grow; a weight
// below 1 or not a number, which no part of the program produces, is shown like weight 1
// instead of picking a shade outside the ramp.
int syn_size(float w) {
  const double steps = scale * std::log(static_cast<double>(w));
  if (!(steps >= 0.0)) return 0;
  if (steps >= 16.0) return 16;
  return static_cast<int>(steps);
}

// Height of a weight in the weight plot: trunc(100 + 100 ln w) below 16, the bottom from 16 on.
int weight_y(double w) {
  if (w >= 16.0) return bottom;
  return static_cast<int>(static_cast<double>(defa) + static_cast<double>(defa) * std::log(w));
}

void draw_scale(Screen& scr) {
  scr.set_colour(SCALE_COLOUR);
  for (double w : {1.0, 2.0, 4.0, 8.0, 16.0}) {
    const int y = static_cast<int>(static_cast<double>(defa) + static_cast<double>(defa) * std::log(w));
    scr.line(0, y, 600, y);
  }
}

void mark_cell(Screen& scr, int c, int colour) {
  plot_4(scr, s * c, top, colour);
  plot_4(scr, s * c, bottom, colour);
}

void draw_overview(Screen& scr, const Network& net, const Display& d) {
  for (int c = 0; c < N_C; ++c) {
    mark_cell(scr, c, kind_colour(d, net.Type[c]));
    for (int j = 0; j < used_slots(net, c); ++j) {
      const int src = source_cell(net, c, j);
      const double w = net.SynWei[c][j];
      if (src < 0 || !(w > 1.0)) continue;
      if (w < 16.0) {
        scr.set_pixel(s * src, weight_y(w), kind_colour(d, net.SynType[c][j]));
      } else {
        scr.set_colour(SCALE_COLOUR);
        scr.line(s * c, LINE_TOP, s * src, bottom);
      }
    }
  }
}

// The input lines of `cell`: dark grey while it is selected, in their synapse-type colours
// once the selection moves on, so the lines of every visited cell stay on the picture.
void draw_inputs(Screen& scr, const Network& net, const Display& d, int cell, bool selected) {
  mark_cell(scr, cell, selected ? 15 : kind_colour(d, net.Type[cell]));
  for (int j = 0; j < used_slots(net, cell); ++j) {
    const int src = source_cell(net, cell, j);
    if (src < 0) continue;
    const int type_colour = kind_colour(d, net.SynType[cell][j]);
    plot_4(scr, s * src, SOURCE_MARK_Y, selected ? type_colour : 0);
    const double w = net.SynWei[cell][j];
    if (w > 1.0) {
      scr.set_colour(selected ? SCALE_COLOUR : type_colour);
      scr.line(s * cell, LINE_TOP, s * src, weight_y(w));
    }
  }
}

int wrap_cell(int cell) {
  if (cell < 0) return cell + N_C;
  if (cell >= N_C) return cell - N_C;
  return cell;
}

int moved(int cell, int scan) {
  switch (scan) {
    case SCAN_UP: return cell - 10;
    case SCAN_DOWN: return cell + 10;
    case SCAN_LEFT: return cell - 1;
    case SCAN_RIGHT: return cell + 1;
    default: return cell;
  }
}

}  // namespace

// Sources are cell numbers here, read straight from Syn; State is not touched.
void plot_nei(Screen& scr, const Network& net, const Display& d) {
  scr.place_cursor(1, 12);
  const std::string blanks = "\n" + std::string(50, ' ');
  for (int r = 0; r < 13; ++r) scr.write(blanks);

  for (int c = 0; c < N_C; ++c) {
    for (int j = 0; j < used_slots(net, c); ++j) {
      const int src = source_cell(net, c, j);
      if (src < 0) continue;
      const int t = net.SynType[c][j];
      plot_4(scr, 2 * c, MATRIX_Y + 2 * src, (t >= 1 && t <= 7) ? kind_colour(d, t) : MARKER_COLOUR);
    }
  }

  for (int c = 0; c < N_C; ++c) {
    for (int j = 0; j < used_slots(net, c); ++j) {
      const int src = source_cell(net, c, j);
      if (src < 0) continue;
      const int size = syn_size(net.SynWei[c][j]);
      plot_4(scr, WEIGHT_MATRIX_X + 2 * c, MATRIX_Y + 2 * src,
             size < 16 ? grey_shade(d, 15 - size) : MARKER_COLOUR);
    }
  }
}

void plot_wei(Screen& scr, const Network& net, const Display& d) {
  for (int r = 1; r <= 25; ++r) clean_line(scr, r);
  draw_scale(scr);
  draw_overview(scr, net, d);

  int cell = 0;
  for (;;) {
    cell = wrap_cell(cell);
    scr.place_cursor(76, 1);
    scr.print("%3d", cell);
    draw_inputs(scr, net, d, cell, true);
    scr.key_request(KeyRequest::PlotArrows);
    if (scr.wait_key() != 0) break;
    draw_inputs(scr, net, d, cell, false);
    cell = moved(cell, scr.wait_key());
  }

  for (int r = 1; r <= 25; ++r) clean_line(scr, r);
}

}  // namespace frognet
