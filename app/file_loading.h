#pragma once
// Loading the structure and parameter files named on the command line, without the file
// dialogs: the readers' messages go to standard error, nothing waits for a key, and a file
// the reader passed something over in gets one line naming the file checker.

#include <string>

#include "core/state.h"

namespace frognet {

// What the file checker would list for each file.
struct LoadFindings {
  int structure = 0, parameters = 0;
};

// Reads both files into `s` (cold-started by the caller), the structure file first. False,
// with a message in `error`, when a file cannot be opened; `program` heads the messages.
bool load_files(const std::string& program, const std::string& struc, const std::string& param,
                System& s, LoadFindings* found, std::string* error);

}  // namespace frognet
