#include "model/world_map.h"

#include <string_view>

#include "model/random.h"

namespace frognet {

namespace {

// The square value a map character stands for; the random characters take one draw.
int square_value(char ch, Generator& g) {
  switch (ch) {
    case '#': case '0': return 0;
    case '.': case '1': return 1;
    case '+': case '2': return 2;
    case '*': case '3': return 3;
    case '4': return 4;
    case '5': return 5;
    case '6': return 6;
    case '7': return 7;
    case 'r': case 's': case 't': case 'u': case 'v': case 'w':
      return rnd(g, ch - 'r' + 3);  // "r" draws from 3 values, ..., "w" from 8
    default: return 0;
  }
}

}  // namespace

bool is_map_character(char ch) {
  return std::string_view("#0.1+2*34567rstuvw").find(ch) != std::string_view::npos;
}

bool is_wall_character(char ch) { return ch == '#' || ch == '0' || !is_map_character(ch); }

void build_World(WorldState& w, Generator& g) {
  reset_generator(g);
  for (int y = 0; y < WO_SZ_Y; ++y)
    for (int x = 0; x < WO_SZ_X; ++x)
      w.World[y][x] = static_cast<char>(square_value(w.world_model[y][x], g));
}

char map_character(char ch) { return is_map_character(ch) ? ch : '#'; }

}  // namespace frognet
