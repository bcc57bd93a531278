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

std::string counts_broken(const RunCounts& c) {
  const int64_t* all[] = {&c.generations, &c.firings,    &c.moves,         &c.left_turns,
                          &c.right_turns, &c.collisions, &c.rewards,       &c.eeg_active[0],
                          &c.eeg_active[1], &c.eeg_active[2], &c.eeg_active[3]};
  static_assert(WAVES == 4, "every EEG range's counter is listed");
  for (const int64_t* v : all)
    if (*v < 0) return "a run counter is negative";
  for (int y = 0; y < WO_SZ_Y; ++y)
    for (int x = 0; x < WO_SZ_X; ++x)
      if (c.visited[y][x] != 0 && c.visited[y][x] != 1)
        return "visited[" + std::to_string(y) + "] holds a mark other than 0 or 1";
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
  if (why.empty()) why = counts_broken(s.counts);
  return why;
}

}  // namespace frognet
