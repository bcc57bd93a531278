#pragma once
// Colour choices shared by the traces, the bars and the connectivity plots.

#include "model/state.h"

namespace frognet {

// Marks what has no colour of its own: synapse type 0 in the type matrix, the heaviest
// weights. The screen shows it by its low four bits.
constexpr int MARKER_COLOUR = 143;

// SCR selects a row of GREY and NtCol; any non-zero value means black and white, so a
// value other than 0 or 1 never indexes past the two rows.
inline int palette_row(const Display& d) { return d.SCR != 0 ? 1 : 0; }

// The colour of an NT kind, cell type or synapse type. A kind outside 0..7 (only a bad edit
// can make one) has no entry in NtCol and is shown in the marker colour.
inline int kind_colour(const Display& d, int kind) {
  if (kind < 0 || kind >= MNT) return MARKER_COLOUR;
  return d.NtCol[palette_row(d)][kind];
}

// An entry of the grey ramp; `shade` is limited to 0..15.
inline int grey_shade(const Display& d, int shade) {
  if (shade < 0) shade = 0;
  if (shade > 15) shade = 15;
  return d.GREY[palette_row(d)][shade];
}

// Synapse slots in use, limited to the table.
inline int used_slots(const Network& net, int c) {
  int n = net.SynNum[c];
  if (n < 0) return 0;
  return n > MAX_SYN ? MAX_SYN : n;
}

// The source cell of a synapse, or -1 when the slot names no cell of the network.
inline int source_cell(const Network& net, int c, int j) {
  int src = net.Syn[c][j];
  return (src >= 0 && src < N_C) ? src : -1;
}

}  // namespace frognet
