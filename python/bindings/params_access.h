#pragma once
// The parameter set by name, for sim.params: read-only numpy views of every table, and
// changes that follow the editors' rules (what they refuse raises ValueError and changes
// nothing; what they recompute, the half-life factors, is recomputed).

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "model/state.h"

namespace frognet::py_bind {

std::vector<std::string> param_names();

// Text for Python that may hold a file name's bytes (a Linux name need not be UTF-8): what
// is not UTF-8 becomes lone surrogates, as os.fsdecode makes them, never a decoding error.
pybind11::str text_with_names(const std::string& text);
// Raises OSError with such a text.
[[noreturn]] void raise_os_error(const std::string& message);
// Shape of a parameter: () for a number, (8,) or (8, 8) / (8, 15) for a table.
std::vector<long> param_shape(const std::string& name);
// A read-only view of the parameter in its stored type, kept alive by `owner`.
pybind11::array param_view(Params& p, const std::string& name, pybind11::handle owner);
// Sets the element at `index`, or with a shorter index the whole row or table from a nested
// sequence. All values are checked before any is stored.
void param_set(Params& p, const std::string& name, const std::vector<long>& index,
               pybind11::handle value);

// A Python number as a whole number or a real; TypeError naming `what` otherwise.
long long whole_number(pybind11::handle v, const std::string& what);
double real_number(pybind11::handle v, const std::string& what);

}  // namespace frognet::py_bind
