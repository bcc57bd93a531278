#pragma once
// Number parsing on a piece of text: integers with the rules of scanf's "%d", reals by the
// decimal grammar that the prompts and the data files share.

#include <cstddef>
#include <string_view>

namespace frognet {

// "%d": skips leading white space, then an optional sign and decimal digits.
// Returns the characters consumed through the last digit, or 0 when no number could be
// read. `fits_int16` tells whether the value lies in -32768..32767 (the width the files
// and prompts use); the value saturates at the long long range.
size_t scan_int(std::string_view s, long long* value, bool* fits_int16 = nullptr);

// A real as the program writes and reads it: an optional sign, decimal digits with an
// optional decimal point (at least one digit), and an optional exponent ("e" or "E", an
// optional sign and digits). No hexadecimal form, no "inf", no "nan".
//
// The length of the real at the very start of `s` (no blanks skipped), or 0 when none
// stands there. An "e" that no digit follows is no exponent: "1e" is the real 1.
size_t decimal_real_length(std::string_view s);
// On a terminated text, read in place: that `length`, and in `attempt` what fscanf would
// use up trying to read a real there, the longest start of the text that could still grow
// into one ("-", "-.", "1e", "1.5e+"); never less than `length`.
void decimal_real_lengths(const char* s, size_t* length, size_t* attempt);

// Skips leading white space, then reads the real there. Returns the characters consumed
// through the real, or 0 when none could be read. `finite` is false when the text
// overflows a double.
size_t scan_double(std::string_view s, double* value, bool* finite = nullptr);
// The same on a terminated string, read in place: the cost is that of the number's own
// characters, so a long text can be read number by number in linear time.
size_t scan_double_terminated(const char* s, double* value, bool* finite = nullptr);

// The white space that scanf skips.
inline bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace frognet
