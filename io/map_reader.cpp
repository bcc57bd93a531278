#include "io/map_reader.h"

#include <string>

#include "io/reader_findings.h"
#include "model/world_map.h"

namespace frognet {

namespace {

// Characters that are no map character stand for walls, as the program always took them:
// the file checker names them (a tag read as a map row shows up here).
void note_strange_characters(Console& con, int line, int y, const std::string& word, int n) {
  std::string strange;
  for (int x = 0; x < n; ++x)
    if (!is_map_character(word[static_cast<size_t>(x)])) strange += word[static_cast<size_t>(x)];
  if (!strange.empty())
    con.passed_over(line, format("map row %d (\"%s\"): \"%s\" %s: walls",
                                 y, shown_text(word.substr(0, static_cast<size_t>(n))).c_str(),
                                 shown_text(strange).c_str(),
                                 strange.size() == 1 ? "is no map character" : "are no map characters"));
}

// The agent sees two squares ahead: rows and columns 1 and 18 must be walls, or the frog
// walks onto the outer rings, which are never drawn.
void note_open_wall_ring(Console& con, int line, const WorldState& w) {
  int open = 0;
  for (int i = 1; i <= WO_SZ_X - 2; ++i) {
    open += !is_wall_character(w.world_model[1][i]) + !is_wall_character(w.world_model[WO_SZ_Y - 2][i]);
    if (i > 1 && i < WO_SZ_Y - 2)
      open += !is_wall_character(w.world_model[i][1]) + !is_wall_character(w.world_model[i][WO_SZ_X - 2]);
  }
  if (open > 0)
    con.passed_over(line, format("map: %d squares of rows 1 and 18 and columns 1 and 18 are no "
                                 "walls: the frog can walk onto the outer rings, which are "
                                 "never drawn", open));
}

// Reads the map rows into world_model. A row word shorter than the map, and every row
// missing at the end of the file, become walls (a 0 character) and are reported once
// each; the user then confirms with a key. Characters beyond the 20th of a word are
// ignored whatever the word's length, so an overlong word needs no message.
void read_map_words(WorldState& w, TextReader& file, Console* con) {
  bool reported = false;
  int y = 0;
  for (; y < WO_SZ_Y; ++y) {
    std::string word;
    if (!file.read_word(&word)) break;
    const int n = word.size() < static_cast<size_t>(WO_SZ_X) ? static_cast<int>(word.size())
                                                             : WO_SZ_X;
    for (int x = 0; x < WO_SZ_X; ++x) w.world_model[y][x] = x < n ? word[x] : 0;
    if (con && con->hears_passed_over()) note_strange_characters(*con, file.line(), y, word, n);
    if (n < WO_SZ_X && con) {
      con->alertf("\n\amap row %d has %d squares: walls for the rest", y, n);
      reported = true;
    }
  }
  if (y < WO_SZ_Y) {
    for (int r = y; r < WO_SZ_Y; ++r)
      for (int x = 0; x < WO_SZ_X; ++x) w.world_model[r][x] = 0;
    if (con) {
      con->alertf("\n\amap ends after %d rows: walls for the rest", y);
      reported = true;
    }
  }
  if (con && con->hears_passed_over()) note_open_wall_ring(*con, file.line(), w);
  if (reported) con->wait_key();
}

}  // namespace

void set_World_up(WorldState& w, Generator& g, TextReader* dta_fil, Console* con) {
  if (dta_fil) read_map_words(w, *dta_fil, con);
  build_World(w, g);
}

}  // namespace frognet
