#pragma once
// The parameter file: load and save the whole parameter set as a tagged text file.

#include <span>
#include <string>

#include "io/console.h"
#include "model/state.h"
#include "io/text_reader.h"

namespace frognet {

constexpr const char* DEFAULT_PARAM_FILE = "param01.zub";

// The section tags, in their table order.
std::span<const char* const> parameter_tags();

// Reads the sections of an opened parameter file. Returns 0.
int read_params(TextReader& in, Params& p, Console& con);
// The saved file's text, exactly as written.
std::string format_params(const Params& p);
// Writes the file safely: a temporary file in the same directory, every write and the
// close checked, then renamed over the old one. FileError (old file untouched) on any failure.
void save_params(const std::string& path, const Params& p);
// The same without exceptions, for the save dialog (which the web page runs): false with the
// reason in `why`.
bool save_params_if_writable(const std::string& path, const Params& p, std::string* why = nullptr);

}  // namespace frognet
