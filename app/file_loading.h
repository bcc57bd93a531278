#pragma once
// Loading the structure and parameter files without the file dialogs, as the batch program,
// the window program with --struc and --param, and the Python module do: the readers'
// messages go to a sink as whole lines, nothing waits for a key, and a file the reader
// passed something over in gives one notice naming the file checker.

#include <functional>
#include <string>

#include "core/state.h"
#include "files/text_reader.h"

namespace frognet {

// What the file checker would list for each file.
struct LoadFindings {
  int structure = 0, parameters = 0;
};

// One line a loader shows about a file, and the name of that file.
using ReaderMessageSink = std::function<void(const std::string& file, const std::string& line)>;

struct LoadSinks {
  // Each reader message, and a line when a file holds the other kind's tags.
  ReaderMessageSink message;
  // For a file with findings: "3 lines passed over (frognet-batch --check NAME)".
  ReaderMessageSink notice;
};

// Reads both files' contents into `s` (cold-started by the caller), the structure file
// first. The names only name the files in the messages.
LoadFindings read_files(const std::string& struc_name, TextReader& struc,
                        const std::string& param_name, TextReader& param, System& s,
                        const LoadSinks& sinks);

// Both files read whole first, so that one that cannot be opened stops the caller before
// anything is loaded. False, with a message in `error`, when a file cannot be opened.
bool read_both_files(const std::string& struc, const std::string& param, TextReader* struc_text,
                     TextReader* param_text, std::string* error);

// Sinks that print on standard error: "PROGRAM: FILE: message" and "PROGRAM: FILE: notice".
LoadSinks stderr_sinks(const std::string& program);

// From the two paths, messages and notices on standard error, `program` heading them.
bool load_files(const std::string& program, const std::string& struc, const std::string& param,
                System& s, LoadFindings* found, std::string* error);

}  // namespace frognet
