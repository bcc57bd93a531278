#include "model/state_rules.h"

#include <string_view>

namespace frognet {

namespace {

std::string off_the_map(const char* name, int v, int size) {
  if (v >= 0 && v < size) return {};
  return std::string(name) + " is outside the map (0-" + std::to_string(size - 1) + ")";
}

std::string square_outside_the_table(const WorldState& w) {
  for (int y = 0; y < WO_SZ_Y; ++y)
    for (int x = 0; x < WO_SZ_X; ++x)
      if (w.World[y][x] < 0 || w.World[y][x] > 7)
        return "World[" + std::to_string(y) + "] holds a square outside 0-7";
  return {};
}

}  // namespace

std::string state_rule_broken(const System& s) {
  std::string why = off_the_map("Pox", s.world.Pox, WO_SZ_X);
  if (why.empty()) why = off_the_map("Poy", s.world.Poy, WO_SZ_Y);
  if (why.empty() && std::string_view("nesw").find(s.world.Direc) == std::string_view::npos)
    why = "Direc is not one of n, e, s, w";
  if (why.empty()) why = square_outside_the_table(s.world);
  if (why.empty() && (s.gen.RndVec[0] < 0 || s.gen.RndVec[0] > 7))
    why = "RndVec[0] is outside 0-7";
  return why;
}

}  // namespace frognet
