#pragma once
// Number parsing with the rules of scanf's "%d" and "%lf", on a piece of text.

#include <cstddef>
#include <string_view>

namespace frognet {

// "%d": skips leading white space, then an optional sign and decimal digits.
// Returns the characters consumed through the last digit, or 0 when no number could be
// read. `fits_int16` tells whether the value lies in -32768..32767 (the width the files
// and prompts use); the value saturates at the long long range.
size_t scan_int(std::string_view s, long long* value, bool* fits_int16 = nullptr);

// "%lf": skips leading white space, then a decimal or hexadecimal real, "inf" or "nan".
// Returns the characters consumed, or 0 when no number could be read. `finite` is false
// when the text overflows a double.
size_t scan_double(std::string_view s, double* value, bool* finite = nullptr);
// The same on a terminated string, read in place: the cost is that of the characters
// strtod looks at, so a long text can be read number by number in linear time.
size_t scan_double_terminated(const char* s, double* value, bool* finite = nullptr);

// The white space that scanf skips.
inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace frognet
