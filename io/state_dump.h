#pragma once
// The state dump: one JSON object showing every bit of the model's state. Floats are
// written with 9 significant digits and doubles with 17, so they read back exactly;
// non-finite values as the strings "inf", "-inf", "nan" and "-nan" (a NaN keeps its sign).

#include <string>

#include "model/state.h"

namespace frognet {

std::string dump_state(const System& s);
// Writes the dump to a file; FileError on failure.
void write_state(const std::string& path, const System& s);

}  // namespace frognet
