#include "model/world_map.h"

#include <string>
#include <string_view>

#include "model/random.h"
#include "ui/screen.h"
#include "io/reader_findings.h"

namespace frognet {

const int wo_col[8] = {4, 2, 9, 14, 3, 5, 15, 0};

namespace {

constexpr int FROG_COLOUR = 15;
constexpr int EYE_COLOUR = 0;
constexpr int RAMP_Y = 330;
// Only the squares inside the two outer rings are shown.
constexpr int SHOWN_FIRST = 2;
constexpr int SHOWN_LAST = 17;

bool is_map_character(char ch) {
  return std::string_view("#0.1+2*34567rstuvw").find(ch) != std::string_view::npos;
}

// A character that always gives a wall: "#", "0", and every character that is no map
// character (the 0 of a row cut short among them).
bool is_wall_character(char ch) { return ch == '#' || ch == '0' || !is_map_character(ch); }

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

bool shown(int x, int y) {
  return x >= SHOWN_FIRST && x <= SHOWN_LAST && y >= SHOWN_FIRST && y <= SHOWN_LAST;
}

}  // namespace

void set_World_up(WorldState& w, Generator& g, TextReader* dta_fil, Console* con) {
  if (dta_fil) read_map_words(w, *dta_fil, con);
  reset_generator(g);
  for (int y = 0; y < WO_SZ_Y; ++y)
    for (int x = 0; x < WO_SZ_X; ++x)
      w.World[y][x] = static_cast<char>(square_value(w.world_model[y][x], g));
}

char map_character(char ch) { return is_map_character(ch) ? ch : '#'; }

int square_colour(int value) { return value >= 0 && value < 8 ? wo_col[value] : wo_col[0]; }

void plot_square(Screen& scr, const WorldState& w, int x, int y) {
  if (!shown(x, y)) return;
  plot_n(scr, WO_PO_X + WS * (x - SHOWN_FIRST), WO_PO_Y + WS * (y - SHOWN_FIRST), WS,
         square_colour(world_at(w, x, y)));
}

void plot_World(Screen& scr, const WorldState& w, const Display& d) {
  for (int j = 0; j < 16; ++j)
    for (int i = 0; i < 16; ++i) plot_square(scr, w, i + SHOWN_FIRST, j + SHOWN_FIRST);
  plot_frog(scr, w, WO_PO_X, WO_PO_Y);
  const int row = d.SCR ? 1 : 0;
  for (int i = 0; i < 16; ++i) plot_n(scr, WO_PO_X + WS * i, RAMP_Y, WS, d.GREY[row][i]);
}

void plot_frog(Screen& scr, const WorldState& w, int x, int y) {
  // An agent on a square outside the window (only a map without its wall rings lets it
  // get there) is not drawn, so it never paints over the rest of the screen.
  if (!shown(w.Pox, w.Poy)) return;
  const int x0 = x + WS * w.Pox - 16;
  const int y0 = y + WS * w.Poy - 16;
  plot_n(scr, x0, y0, WS, FROG_COLOUR);
  int ex1 = 1, ey1 = 1, ex2 = 5, ey2 = 1;  // "n"
  switch (w.Direc) {
    case 's': ex1 = 1; ey1 = 5; ex2 = 5; ey2 = 5; break;
    case 'e': ex1 = 5; ey1 = 1; ex2 = 5; ey2 = 5; break;
    case 'w': ex1 = 1; ey1 = 1; ex2 = 1; ey2 = 5; break;
    default: break;
  }
  plot_4(scr, x0 + ex1, y0 + ey1, EYE_COLOUR);
  plot_4(scr, x0 + ex2, y0 + ey2, EYE_COLOUR);
}

void plot_n(Screen& scr, int x, int y, int size, int color) {
  for (int dy = 0; dy < size; ++dy)
    for (int dx = 0; dx < size; ++dx) scr.set_pixel(x + dx, y + dy, color);
}

}  // namespace frognet
