#pragma once
// Start-up without dialogs, as frognet-batch --struc --param [--seed] does it, for every
// front end that has the two files' contents at hand (the batch program, the Python module).

#include <optional>
#include <string>

#include "io/file_loading.h"
#include "model/state.h"
#include "io/text_reader.h"

namespace frognet {

class Screen;

// The cold start, both files read from their contents, the start-up's reset and drawing,
// and with a seed the warm reset with that seed. `struc_name` and `param_name` only name
// the files in the messages.
LoadFindings start_without_dialogs(Screen& scr, System& s, const std::string& struc_name,
                                   TextReader& struc, const std::string& param_name,
                                   TextReader& param, std::optional<int> seed,
                                   const LoadSinks& sinks);

}  // namespace frognet
