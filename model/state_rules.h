#pragma once
// What a state must hold before the program runs it, whether it comes from a state dump or
// from a snapshot: the fields that code uses as an index or as a choice among few values and
// does not limit itself. Values their users do limit stay as they are (a cell type outside
// 0-7, a source outside 0-99, a negative state, a slot count outside 0-36, a display letter
// or colour of any value, TimePos, the EEG ranges): a damaged table is kept and shown as it
// is, see resume.h.

#include <string>

#include "model/state.h"

namespace frognet {

// The first field that breaks a rule, named with the reason, or "" when every one holds:
//   Pox, Poy  on the map (0-19): the retina and the motor step add to them;
//   Direc     n, e, s or w: with another the motor step "moves" on the spot and uses up
//             the square the frog stands on;
//   World     squares 0-7, the values a map has (a dump writes each as one digit);
//   RndVec[0] 0-7: the generator's next slot, written through;
//   the run's counters 0 or more, and the visited squares marked 0 or 1.
std::string state_rule_broken(const System& s);

}  // namespace frognet
