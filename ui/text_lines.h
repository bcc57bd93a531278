#pragma once
// Blanking text rows and the key menu line on row 1.

namespace frognet {

class Screen;

// 79 blanks and a middle dot (0xFA) in column 80; the cursor ends at column 1 of the row.
void clean_line(Screen& scr, int which);
// Rows 2-11; the cursor ends at column 1, row 2.
void clean_upside(Screen& scr);
// The key menu, with the shown upper display's item in lower case.
void menu_line(Screen& scr, char DispUp);

}  // namespace frognet
