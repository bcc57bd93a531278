#include "ui/inspector.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ui/screen.h"
#include "ui/text_lines.h"
#include "ui/prompts.h"
#include "model/fields.h"

namespace frognet {

namespace {

constexpr int SYN_BLOCK = 12;  // synapses per block of the inspector screen
constexpr int FIRST_ROW = 1, LAST_ROW = 25;

// A real shown in whole hundredths, truncated toward zero. The value is held in the 32-bit
// range first (NaN shows as 0): learning can grow a weight past what the row can show, and
// converting such a value to an integer must never be undefined.
long hundredths(float v) {
  double d = static_cast<double>(v) * static_cast<double>(FT);
  if (std::isnan(d)) return 0;
  d = std::clamp(d, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX));
  return static_cast<long>(static_cast<int32_t>(d));
}

// A cell's equipment factor for NT k, as the levels are shown and typed. It is never 0 once
// the structure is set up; a 0 is taken as 1 so a typed level is never divided by 0.
double equipment(const Network& net, int cell, int k) {
  float eq = net.SynEq[cell][k];
  return eq != 0.0f ? static_cast<double>(eq) : 1.0;
}

// Whether the inspector stores `v` in the field `name` (model/fields.cpp).
bool takes(const char* name, double v) { return editor_takes(field_named(name), v); }

void clean_rows(Screen& scr) {
  for (int r = FIRST_ROW; r <= LAST_ROW; ++r) clean_line(scr, r);
}

void draw_cell(Screen& scr, const Network& net, int cell) {
  clean_rows(scr);
  scr.place_cursor(1, 1);
  scr.print("cell %2d\256[cursor]     cHanges    [any key] exit", cell);
  scr.print("\n  type %d     state%3d     w.length%3d", net.Type[cell], net.State[cell],
            net.LastTir[cell]);
  scr.print("     syn-num %2d    aux-inp %1.3f", net.SynNum[cell],
            static_cast<double>(net.AuxInp[cell]));
  scr.write("\n     [0]      [1]      [2]      [3]");
  scr.write("      [4]      [5]      [6]      [7]");
  scr.write("\npri ");
  for (int k = 0; k < MNT; ++k)
    scr.print(" %2.3f   ", static_cast<double>(net.NtInp1[cell][k]) * equipment(net, cell, k));
  scr.write("\nsec ");
  for (int k = 0; k < MNT; ++k)
    scr.print(" %2.3f   ", static_cast<double>(net.NtInp2[cell][k]) * equipment(net, cell, k));
  const int n = std::clamp(net.SynNum[cell], 0, MAX_SYN);
  for (int begin = 0; begin < n; begin += SYN_BLOCK)
    show_syn(scr, net, cell, begin, std::min(n, begin + SYN_BLOCK));
}

void does_not_compute(Screen& scr, char DispUp) {
  clean_line(scr, 1);
  scr.write("DOES NOT COMPUTE");
  scr.pause(1000);
  menu_line(scr, DispUp);
}

// The changes dialog for the shown cell. A typed value the rest of the system cannot use (a
// type outside 0..7, a negative state or wavelength, a level or input too large for single
// precision) is refused like a wrong selection and nothing is stored.
void change_field(Screen& scr, System& s, int cell) {
  Network& net = s.net;
  const char up = s.disp.DispUp;
  const int returned = change_cell(scr, s);
  const int k = returned / 10;
  const bool nt_field = returned >= 1 && k < MNT && (returned % 10 == 1 || returned % 10 == 2);
  if (nt_field) {
    float* level = returned % 10 == 1 ? &net.NtInp1[cell][k] : &net.NtInp2[cell][k];
    const char* question = returned % 10 == 1 ? "primary NT" : "secondary NT";
    const char* name = returned % 10 == 1 ? "NtInp1" : "NtInp2";
    const double eq = equipment(net, cell, k);
    const double answer = ask_double(scr, up, question, static_cast<double>(*level) * eq);
    const double stored = answer / eq;
    if (!takes(name, stored)) return does_not_compute(scr, up);
    *level = static_cast<float>(stored);
    return;
  }
  switch (returned) {
    case 91: {
      int v = ask_int(scr, up, "cell type:", net.Type[cell]);
      if (!takes("Type", v)) return does_not_compute(scr, up);
      net.Type[cell] = v;
      break;
    }
    case 92: {
      int v = ask_int(scr, up, "cell state:", net.State[cell]);
      if (!takes("State", v)) return does_not_compute(scr, up);
      net.State[cell] = v;
      break;
    }
    case 93: {
      int v = ask_int(scr, up, "wavelength:", net.LastTir[cell]);
      if (!takes("LastTir", v)) return does_not_compute(scr, up);
      net.LastTir[cell] = v;
      break;
    }
    case 94: {
      double v = ask_double(scr, up, "aux. input:", static_cast<double>(net.AuxInp[cell]));
      if (!takes("AuxInp", v)) return does_not_compute(scr, up);
      net.AuxInp[cell] = static_cast<float>(v);
      break;
    }
    default:
      does_not_compute(scr, up);
      break;
  }
}

}  // namespace

// Synapse sources are kept as cell numbers, so the "pos" row reads them directly and State
// always holds the real states, also while the inspector is open.
void show_cell(Screen& scr, System& s) {
  int cell = 0;
  for (;;) {
    if (cell < 0) {
      cell += N_C;
    } else if (cell >= N_C) {
      cell -= N_C;
    }
    draw_cell(scr, s.net, cell);
    scr.key_request(KeyRequest::CellArrows);
    int dumch = scr.wait_key();
    if (dumch == 0) {
      switch (scr.wait_key()) {
        case SCAN_UP: cell -= 10; break;
        case SCAN_DOWN: cell += 10; break;
        case SCAN_LEFT: cell -= 1; break;
        case SCAN_RIGHT: cell += 1; break;
        default: break;
      }
    } else if (dumch == 'h') {
      change_field(scr, s, cell);
    } else {
      clean_rows(scr);
      return;
    }
  }
}

void show_syn(Screen& scr, const Network& net, int cell, int begin, int tempi) {
  if (cell < 0 || cell >= N_C) return;
  begin = std::max(begin, 0);
  tempi = std::min(tempi, MAX_SYN);
  scr.write("\n\ntyp");
  for (int j = begin; j < tempi; ++j) scr.print("%6d", net.SynType[cell][j]);
  scr.write("\npos");
  for (int j = begin; j < tempi; ++j) scr.print("%6d", net.Syn[cell][j]);
  scr.write("\npri");
  for (int j = begin; j < tempi; ++j) scr.print("%6ld", hundredths(net.SyNt1[cell][j]));
  scr.write("\nsec");
  for (int j = begin; j < tempi; ++j) scr.print("%6ld", hundredths(net.SyNt2[cell][j]));
  scr.write("\nwei");
  for (int j = begin; j < tempi; ++j) scr.print("%6ld", hundredths(net.SynWei[cell][j]));
}

int change_cell(Screen& scr, const System& s) {
  scr.place_cursor(9, 2);
  scr.write("\25691");
  scr.place_cursor(22, 2);
  scr.write("\25692");
  scr.place_cursor(38, 2);
  scr.write("\25693");
  scr.place_cursor(70, 2);
  scr.write("\25694");
  for (int k = 0; k < MNT; ++k) {
    scr.place_cursor(11 + 9 * k, 4);
    scr.print("\256%d1", k);
    scr.place_cursor(11 + 9 * k, 5);
    scr.print("\256%d2", k);
  }
  return ask_int(scr, s.disp.DispUp, "type the digits after '\256' ", -1);
}

}  // namespace frognet
