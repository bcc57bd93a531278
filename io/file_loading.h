#pragma once
// Loading the structure and parameter files without the file dialogs, as the batch program,
// the window program with --struc and --param, and the Python module do: the readers'
// messages go to a sink as whole lines, nothing waits for a key, and a file the reader
// passed something over in gives one notice naming the file checker.

#include <functional>
#include <optional>
#include <string>

#include "model/state.h"
#include "io/text_reader.h"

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

// The start-up from both files' contents without a screen: the cold start, the files, the
// reset, the decay factors and SynEq, and with a seed the warm reset with that seed.
LoadFindings start_from_files(System& s, const std::string& struc_name, TextReader& struc,
                              const std::string& param_name, TextReader& param,
                              std::optional<int> seed, const LoadSinks& sinks);
// An input file's bytes, read once and whole: a regular file of at most
// TextReader::MAX_FILE_BYTES. Whatever is said of the file afterwards (its digest in a run
// summary, its reading) is said of these bytes, so a file changed or deleted while a run
// goes on changes nothing. Throws FileError ("cannot open KIND "PATH": reason").
std::string read_input_file(const std::string& kind, const std::string& path);

// Both files read whole first, so that one that cannot be opened stops the caller before
// anything is loaded; throws FileError. With `struc_sha256` and `param_sha256`, the
// SHA-256 of the bytes read.
void read_both_files(const std::string& struc, const std::string& param, TextReader* struc_text,
                     TextReader* param_text, std::string* struc_sha256 = nullptr,
                     std::string* param_sha256 = nullptr);

// Sinks that print on standard error: "PROGRAM: FILE: message" and "PROGRAM: FILE: notice".
LoadSinks stderr_sinks(const std::string& program);

// From the two paths, messages and notices on standard error, `program` heading them.
// Throws FileError when a file cannot be read (nothing is then loaded).
LoadFindings load_files(const std::string& program, const std::string& struc,
                        const std::string& param, System& s);

}  // namespace frognet
