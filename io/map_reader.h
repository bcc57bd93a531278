#pragma once
// Reading the world map's rows from the structure file.

#include "io/console.h"
#include "io/text_reader.h"
#include "model/state.h"

namespace frognet {

// With a file: first reads the 20 map words into world_model (con reports problems).
// Always: re-seeds the generator and rebuilds World from world_model.
void set_World_up(WorldState& w, Generator& g, TextReader* dta_fil, Console* con);

}  // namespace frognet
