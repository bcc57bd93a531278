/*
 * Lets the user change model parameters through typed answers on text row 1. One dialog labels the
 * fields on the screen and takes a label's digits; the other four take two indices into a table
 * and then change that element. Each index pair is checked against the model's field description
 * before the table is touched, and a refused pair leaves the parameters as they were. The number
 * prompts redraw the menu line themselves, so it is restored here only after an error message or
 * at the end of the labelled dialog.
 */
#include "ui/editors.h"

#include "model/random.h"
#include "ui/screen.h"
#include "ui/text_lines.h"
#include "ui/prompts.h"
#include "ui/world_view.h"
#include "model/fields.h"

namespace frognet {

namespace {

// Leaves row 1 showing the message, so the caller has to draw the menu line again.
void does_not_compute(Screen& scr) {
  clean_line(scr, 1);
  scr.write("DOES NOT COMPUTE");
  scr.pause(1000);
}

// The labels that name each field of the parameter table shown above.
void print_param_labels(Screen& scr) {
  scr.place_cursor(1, 2);
  for (int k = 0; k < MNT; ++k) {
    for (int c = 1; c <= 5; ++c) {
      scr.place_cursor(9 * c, k + 3);
      scr.print("\256%d%d", k, c);
    }
  }
  for (int n = 81; n <= 86; ++n) {
    scr.place_cursor(67, n - 78);
    scr.print("\256%d", n);
  }
}

bool in_range(int v, int low, int high) { return v >= low && v <= high; }

// The elements of the table `name` that its editor changes (model/fields.cpp).
bool reaches(const char* name, int i, int j) {
  const long index[2] = {i, j};
  return editor_reaches(field_named(name), index);
}

// The two index questions of a table editor; both are always asked.
struct IndexPair {
  int i, j;
};
// An empty answer comes back as -1, the old value handed to the prompt.
IndexPair ask_indices(Screen& scr, char DispUp, const char* first, const char* second) {
  int i = ask_int(scr, DispUp, first, -1);
  int j = ask_int(scr, DispUp, second, -1);
  return {i, j};
}

void refuse(Screen& scr, char DispUp) {
  does_not_compute(scr);
  menu_line(scr, DispUp);
}

}  // namespace

void change_params(Screen& scr, System& s) {
  Params& p = s.params;
  const char up = s.disp.DispUp;
  print_param_labels(scr);
  clean_line(scr, 1);
  const int which = ask_int(scr, up, "please type the digits after '\256' ", -1);
  const int hiby = which / 10;
  // Per-NT fields are NT digit 0..7 then column digit 1..5.
  const bool per_nt = in_range(which, 1, 75) && in_range(which % 10, 1, 5);
  // Typing 42 gives hiby 4 and column 2, so HL_TRA[4]; a plain 3 means NT 0, column 3. The upper
  // limit of 75 keeps hiby within 0..7, and 46 fails on its last digit and ends in the default
  // case below.
  if (per_nt) {
    switch (which % 10) {
      case 1:
        p.HL_PRI[hiby] = ask_int(scr, up, "primary NT \253-life", p.HL_PRI[hiby]);
        // derive_factor is given no separate value, so the new half-life has to be in p before the
        // call.
        derive_factor(p, field_named("HL_PRI"), hiby);
        break;
      case 2:
        p.HL_TRA[hiby] = ask_int(scr, up, "pri->sec transformation", p.HL_TRA[hiby]);
        derive_factor(p, field_named("HL_TRA"), hiby);
        break;
      case 3:
        p.HL_SEC[hiby] = ask_int(scr, up, "sec. NT \253life ", p.HL_SEC[hiby]);
        derive_factor(p, field_named("HL_SEC"), hiby);
        break;
      case 4:
        p.NT_TH[hiby] = ask_double(scr, up, "NT ThresHold ", p.NT_TH[hiby]);
        break;
      case 5:
        p.NT_PO[hiby] = ask_double(scr, up, "NT POwer ", p.NT_PO[hiby]);
        break;
    }
  } else {
    switch (which) {
      case 81:
        p.ATP = ask_double(scr, up, "energy (ATP)", p.ATP);
        break;
      case 82:
        p.LAC = ask_double(scr, up, "fatigue (lactic acid)", p.LAC);
        break;
      case 83:
        p.STI = ask_double(scr, up, "sensor input", p.STI);
        break;
      case 84:
        // Any non-zero value goes back to 0.
        s.disp.SCR = s.disp.SCR == 0 ? 1 : 0;
        plot_World(scr, s.world, s.disp);
        break;
      case 85:
        p.HL_AUX = ask_int(scr, up, "auxiliary input half-life", p.HL_AUX);
        derive_factor(p, field_named("HL_AUX"), 0);
        break;
      case 86:
        p.MOTOR_TH = ask_double(scr, up, "motor threshold", p.MOTOR_TH);
        break;
      default:
        does_not_compute(scr);
        break;
    }
  }
  menu_line(scr, up);
}

void change_for(Screen& scr, System& s) {
  const char up = s.disp.DispUp;
  auto [i, j] = ask_indices(scr, up, "          syn type ?", "          NT ?");
  // Must come before the indexing, since an answer can be anything from -32768 to 32767.
  if (!reaches("FOR", i, j)) return refuse(scr, up);
  s.params.FOR[i][j] = ask_double(scr, up, "chemical activity ", s.params.FOR[i][j]);
}

void change_acti(Screen& scr, System& s) {
  const char up = s.disp.DispUp;
  auto [i, j] = ask_indices(scr, up, "          cell type ?", "          syn type  ?");
  if (!reaches("ACTIVE", i, j)) return refuse(scr, up);
  int& a = s.params.ACTIVE[i][j];
  // Naming the pair is enough to flip the entry; no value is asked for.
  a = a == 0 ? 1 : 0;
}

void change_cat(Screen& scr, System& s) {
  const char up = s.disp.DispUp;
  auto [i, j] =
      ask_indices(scr, up, "          catalizing  sec. NT ?", "          catalized sec. NT ?");
  if (!reaches("CAT", i, j)) return refuse(scr, up);
  s.params.CAT[i][j] = ask_double(scr, up, "catalization activity ", s.params.CAT[i][j]);
}

void change_ref_per(Screen& scr, System& s) {
  const char up = s.disp.DispUp;
  auto [i, j] = ask_indices(scr, up, "          NT ?", "          time step ?");
  if (!reaches("REF_PERn", i, j)) return refuse(scr, up);
  // An empty answer keeps the old proportion, an unreadable one stores 0.
  s.params.REF_PERn[i][j] =
      ask_double(scr, up, "NT proportion crossing cleft ", s.params.REF_PERn[i][j]);
}

}  // namespace frognet
