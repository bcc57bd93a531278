#include "ui/upper.h"

#include <algorithm>
#include <cmath>

#include "ui/bars.h"
#include "ui/screen.h"
#include "ui/text_lines.h"

namespace frognet {

namespace {

void right_hand_item(Screen& scr, const Params& p, const Display& d, int k) {
  switch (k) {
    case 0: scr.print("    %1.3lf energy     ", p.ATP); break;
    case 1: scr.print("    %1.3lf lactic     ", p.LAC); break;
    case 2: scr.print("    %1.3lf aux inp    ", p.STI); break;
    case 3: scr.write(d.SCR == 0 ? "          color      " : "       black&white   "); break;
    case 4: scr.print("     %3d  \253-life aux ", p.HL_AUX); break;
    case 5: scr.print("    %1.3lf motor thre ", p.MOTOR_TH); break;
    default: break;
  }
}

// One matrix of the parameter set as show_table writes it.
struct TableLayout {
  int rows, cols;  // the matrix's own size; show_table never reads past it
  const char* corner;
  const char* row_label;
  const char* caption;
};

bool table_layout(char DispUp, TableLayout* t) {
  switch (DispUp) {
    case 'F': *t = {MNT, MNT, "syn type", "\n%d) ", " reacting-NT "}; return true;
    case 'A': *t = {MNT, MNT, "cell type", "\n%d) ", " growth-active synaptic types"}; return true;
    case 'C': *t = {MNT, MNT, "catalizing NT", "\n%d) ", " catalized NT"}; return true;
    case 'P': *t = {MNT, R_P_SPAN, "y:NT    x:time-step", "\n%d)", ""}; return true;
    default: return false;
  }
}

// A real entry: exact zero (also -0.0) as a fixed text, anything else as a number.
void real_entry(Screen& scr, double v, const char* zero, const char* fmt) {
  if (v == 0.0) {
    scr.write(zero);
  } else {
    scr.print(fmt, v);
  }
}

void entry(Screen& scr, const Params& p, char DispUp, int i, int j) {
  switch (DispUp) {
    case 'F': real_entry(scr, p.FOR[i][j], " 0.0  ", " %1.3lf"); break;
    case 'C': real_entry(scr, p.CAT[i][j], " 0.0  ", " %1.3lf"); break;
    case 'P': real_entry(scr, p.REF_PERn[i][j], " 0.0 ", " %1.2lf"); break;
    case 'A':
      if (p.ACTIVE[i][j] == 0) {
        scr.write("  0  ");
      } else {
        scr.print(" %2d  ", p.ACTIVE[i][j]);
      }
      break;
    default: break;
  }
}

void column_number(Screen& scr, char DispUp, int j) {
  switch (DispUp) {
    case 'F':
    case 'C': scr.print("  [%d] ", j); break;
    case 'A': scr.print("  [%d]", j); break;
    case 'P': scr.print(j < 10 ? " [0%d]" : " [%2d]", j); break;
    default: break;
  }
}

}  // namespace

void display_up(Screen& scr, const System& s) {
  switch (s.disp.DispUp) {
    case 'M': def_menu(scr, s); break;
    case 'B': bars(scr, 2, s.net, s.disp); break;
    case 'F':
    case 'A':
    case 'C': show_table(scr, s, 8, 8); break;
    case 'P': show_table(scr, s, 15, 8); break;
    default: scr.write("DispUp invalid"); break;
  }
}

void def_menu(Screen& scr, const System& s) {
  const Params& p = s.params;
  clean_upside(scr);
  scr.place_cursor(1, 2);
  for (int k = 0; k < MNT; ++k) {
    scr.print("\n%d)", k);
    scr.print("   %3d", p.HL_PRI[k]);
    scr.print("      %3d", p.HL_TRA[k]);
    scr.print("      %3d", p.HL_SEC[k]);
    scr.print("     %1.3lf", p.NT_TH[k]);
    // The blank stands in for the minus sign. The sign bit decides, not "< 0": printf
    // writes -0.0 with its minus sign too, and the column must line up either way.
    if (!std::signbit(p.NT_PO[k])) scr.write(" ");
    scr.print("   %1.3f", p.NT_PO[k]);
    right_hand_item(scr, p, s.disp, k);
  }
  scr.write("\nNT   \253life    trans    \253l.s.   thres    power");
  menu_line(scr, s.disp.DispUp);
}

void show_table(Screen& scr, const System& s, int x, int y) {
  const char DispUp = s.disp.DispUp;
  clean_upside(scr);
  TableLayout t;
  if (!table_layout(DispUp, &t)) {
    scr.write("DispUp invalid");
    return;
  }
  // The caller's size is limited to the matrix, so no entry outside it is ever read.
  x = std::clamp(x, 0, t.cols);
  y = std::clamp(y, 0, t.rows);

  scr.write(t.corner);
  for (int i = 0; i < y; ++i) {
    scr.print(t.row_label, i);
    for (int j = 0; j < x; ++j) entry(scr, s.params, DispUp, i, j);
  }
  scr.write("\n  ");
  for (int j = 0; j < x; ++j) column_number(scr, DispUp, j);
  scr.write(t.caption);
}

}  // namespace frognet
