#pragma once
// Which version of the cell update compute() runs. Both give the same bits: by default the
// vector version on the widest instruction set the processor offers; on request the
// step-by-step version (compute_reference), as it runs where no vector unit is used (the web
// page). Tests run the whole programs on the step-by-step version through this: frognet-batch
// and the Python module read FROGNET_CELL_UPDATE ("vector" or "step-by-step") at start.

#include <string>

namespace frognet {

// Makes compute() run `version` ("vector" or "step-by-step") in every thread from now on.
// Returns false for any other name, changing nothing, and for "step-by-step" in a build
// without an instruction set free of vectors, leaving the vector version.
bool choose_cell_update(const std::string& version);

// Applies FROGNET_CELL_UPDATE if it is set and not empty. Returns "" or, for a value that
// names no version, the message to give.
std::string cell_update_from_environment();

}  // namespace frognet
