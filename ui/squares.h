#pragma once
// Filled squares, the dots the map, the plots and the strip are made of.

#include "ui/screen.h"

namespace frognet {

// A filled square of size x size pixels from (x, y).
inline void plot_n(Screen& scr, int x, int y, int size, int color) {
  for (int dy = 0; dy < size; ++dy)
    for (int dx = 0; dx < size; ++dx) scr.set_pixel(x + dx, y + dy, color);
}
// A 2 x 2 square from (x, y), left as it is where its first pixel already has the colour.
// Inline: the depolarisation strip draws a hundred each generation.
inline void plot_4(Screen& scr, int x, int y, int color) {
  if (scr.read_pixel(x, y) == color) return;
  scr.set_pixel(x, y, color);
  scr.set_pixel(x, y + 1, color);
  scr.set_pixel(x + 1, y, color);
  scr.set_pixel(x + 1, y + 1, color);
}

}  // namespace frognet
