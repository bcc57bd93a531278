/*
 * Blanks text rows by overwriting them with spaces, and writes the key menu on a row blanked the
 * same way.
 */
#include "ui/text_lines.h"

#include <string>

#include "ui/screen.h"

namespace frognet {

// `which` must be 1 to 25: place_cursor ignores other rows, and the blanks would then land
// wherever the cursor stands.
void clean_line(Screen& scr, int which) {
  scr.place_cursor(1, which);
  scr.write(std::string(40, ' '));
  scr.write(std::string(39, ' ') + "\372");
  scr.place_cursor(1, which);
}

void clean_upside(Screen& scr) {
  for (int r = 2; r <= 11; ++r) clean_line(scr, r);
  // Each clean_line leaves the cursor on its own row, so without this it would stay on row 11.
  scr.place_cursor(1, 2);
}

void menu_line(Screen& scr, char DispUp) {
  clean_line(scr, 1);
  scr.write(" ");
  // The longest menus end at column 77 (1 + 35 + 41 characters), so clean_line's dot in column 80
  // survives.
  switch (DispUp) {
    case 'M':
      scr.write("[esc] 0 1 2 3 Bars params For Acti ");
      scr.write(" Cat ref-Per cEll Neig Wei Reset saVe cHa");
      break;
    case 'B':
      scr.write("[esc] 0 1 2 3 bars paraMs For Acti ");
      scr.write(" Cat ref-Per cEll Neig Wei Reset saVe");
      break;
    case 'F':
      scr.write("[esc] 0 1 2 3 Bars paraMs for Acti ");
      scr.write(" Cat ref-Per cEll Neig Wei Reset saVe cHa");
      break;
    case 'A':
      scr.write("[esc] 0 1 2 3 Bars paraMs For acti ");
      scr.write(" Cat ref-Per cEll Neig Wei Reset saVe cHa");
      break;
    case 'C':
      scr.write("[esc] 0 1 2 3 Bars paraMs For Acti ");
      scr.write(" cat ref-Per cEll Neig Wei Reset saVe cHa");
      break;
    case 'P':
      scr.write("[esc] 0 1 2 3 Bars paraMs for Acti ");
      scr.write(" Cat ref-per cEll Neig Wei Reset saVe cHa");
      break;
    default:
      scr.write("error: DispUp undefined");
      break;
  }
}

}  // namespace frognet
