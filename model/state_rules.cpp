/*
 * Checks a state's values before it is run and returns a message for the first broken rule, or an
 * empty string. Each check runs only while the message is still empty, so their order decides
 * which one is reported.
 */
#include "model/state_rules.h"

#include <string_view>

#include "model/fields.h"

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

// The counters of the table's Counts part: whole numbers 0 or more, the marks 0 or 1.
std::string counts_broken(const System& s) {
  // The counters come from the field table, so one listed there under Part::Counts is checked
  // without a change here.
  for (const Field& f : fields_in(Part::Counts)) {
    for (size_t k = 0; k < f.count(); ++k) {
      const double v = f.value(s, k);
      if (f.stored == Stored::Char) {
        // k runs through the grid row by row, so dividing by the width names the row: on a map 20
        // wide, mark 45 is in row 2.
        if (v != 0 && v != 1)
          return std::string(f.name) + "[" + std::to_string(k / WO_SZ_X) + "] holds a mark other than 0 or 1";
      } else if (v < 0) {
        return f.rank == 0 ? std::string(f.name) + " is negative"
                           : std::string(f.name) + "[" + std::to_string(k) + "] is negative";
      }
    }
  }
  return {};
}

}  // namespace

std::string state_rule_broken(const System& s) {
  std::string why = off_the_map("Pox", s.world.Pox, WO_SZ_X);
  if (why.empty()) why = off_the_map("Poy", s.world.Poy, WO_SZ_Y);
  // The view leaves out the literal's closing zero, so a Direc of 0 is refused too.
  if (why.empty() && std::string_view("nesw").find(s.world.Direc) == std::string_view::npos)
    why = "Direc is not one of n, e, s, w";
  if (why.empty()) why = square_outside_the_table(s.world);
  if (why.empty() && (s.gen.RndVec[0] < 0 || s.gen.RndVec[0] > 7))
    why = "RndVec[0] is outside 0-7";
  if (why.empty()) why = counts_broken(s);
  return why;
}

}  // namespace frognet
