#pragma once
// The structure file: EEG ranges, pleasure and pain cells, colours, map, types, synapses.

#include <span>

#include "io/console.h"
#include "model/state.h"
#include "io/text_reader.h"

namespace frognet {

constexpr const char* DEFAULT_STRUC_FILE = "struc01.zub";

// The section tags, in their table order.
std::span<const char* const> structure_tags();

// Reads the sections of an opened structure file into the system. Returns 0 (the
// reading always ends by itself: at the end tag or at the end of the file).
int read_structure(TextReader& in, System& s, Console& con);

}  // namespace frognet
