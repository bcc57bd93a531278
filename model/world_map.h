#pragma once
// The world map: building it from the stored characters, and drawing it with the agent.

#include "io/console.h"
#include "model/state.h"
#include "ui/screen.h"
#include "io/text_reader.h"

namespace frognet {

// Square colours of the values 0..7.
extern const int wo_col[8];

// With a file: first reads the 20 map words into world_model (con reports problems).
// Always: re-seeds the generator and rebuilds World from world_model.
void set_World_up(WorldState& w, Generator& g, TextReader* dta_fil, Console* con);
// The character a stored map character counts as: itself for a character of the map
// table, "#" (a wall) for any other, a row cut short included.
char map_character(char ch);
void plot_World(Screen& scr, const WorldState& w, const Display& d);
void plot_frog(Screen& scr, const WorldState& w, int x, int y);
void plot_n(Screen& scr, int x, int y, int size, int color);
// A 2 x 2 square from (x, y), left as it is where its first pixel already has the colour.
// Inline: the depolarisation strip draws a hundred each generation.
inline void plot_4(Screen& scr, int x, int y, int color) {
  if (scr.read_pixel(x, y) == color) return;
  scr.set_pixel(x, y, color);
  scr.set_pixel(x, y + 1, color);
  scr.set_pixel(x + 1, y, color);
  scr.set_pixel(x + 1, y + 1, color);
}
// A square value at (x, y); a square outside the map is a wall. Inline: the retina reads
// eight squares each generation.
inline int world_at(const WorldState& w, int x, int y) {
  if (x < 0 || x >= WO_SZ_X || y < 0 || y >= WO_SZ_Y) return 0;
  return w.World[y][x];
}
// The drawing colour of a square value; a value outside 0..7 is drawn as a wall.
int square_colour(int value);
// Repaints square (x, y) in its own colour; squares outside the window are not drawn.
void plot_square(Screen& scr, const WorldState& w, int x, int y);

}  // namespace frognet
