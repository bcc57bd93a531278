#pragma once
// The world map: the squares built from the stored map characters.

#include "model/state.h"

namespace frognet {

// True for a character of the map table ("#0.1+2*34567rstuvw").
bool is_map_character(char ch);
// A character that always gives a wall: "#", "0", and every character that is no map
// character (the 0 of a row cut short among them).
bool is_wall_character(char ch);
// Re-seeds the generator and rebuilds World from world_model; the random characters take
// one draw each, row by row.
void build_World(WorldState& w, Generator& g);
// The character a stored map character counts as: itself for a character of the map
// table, "#" (a wall) for any other, a row cut short included.
char map_character(char ch);
// A square value at (x, y); a square outside the map is a wall. Inline: the retina reads
// eight squares each generation.
inline int world_at(const WorldState& w, int x, int y) {
  if (x < 0 || x >= WO_SZ_X || y < 0 || y >= WO_SZ_Y) return 0;
  return w.World[y][x];
}

}  // namespace frognet
