#include "io/scan.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>

namespace frognet {

size_t scan_int(std::string_view s, long long* value, bool* fits_int16) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  size_t digits = i;
  long long v = 0;
  bool saturated = false;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    int d = s[i] - '0';
    if (v > (LLONG_MAX - d) / 10) saturated = true;
    if (!saturated) v = v * 10 + d;
    ++i;
  }
  if (i == digits) return 0;
  if (saturated) v = LLONG_MAX;
  if (negative) v = -v;
  if (value) *value = v;
  if (fits_int16) *fits_int16 = !saturated && v >= -32768 && v <= 32767;
  return i;
}

namespace {

// The characters a real can be written with: decimal and hexadecimal digits, exponents,
// "inf", "infinity", "nan" and "nan(chars)". strtod never takes any other.
bool may_belong_to_real(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' ||
         c == '_' || c == '(' || c == ')';
}

// Where a real can begin: scanf takes no white space after the sign, nor a bare sign.
bool may_start_real(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' ||
         c == 'i' || c == 'I' || c == 'n' || c == 'N';
}

}  // namespace

size_t scan_double_terminated(const char* s, double* value, bool* finite) {
  size_t i = 0;
  while (s[i] != '\0' && is_space(s[i])) ++i;
  if (!may_start_real(s[i])) return 0;
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(s + i, &end);
  const size_t used = static_cast<size_t>(end - (s + i));
  if (used == 0) return 0;
  if (value) *value = v;
  if (finite) *finite = !(errno == ERANGE && std::isinf(v));
  return i + used;
}

size_t scan_double(std::string_view s, double* value, bool* finite) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  if (i == s.size() || !may_start_real(s[i])) return 0;
  // strtod needs a terminated string: a copy of the run of characters it could take.
  size_t token_end = i;
  while (token_end < s.size() && may_belong_to_real(s[token_end])) ++token_end;
  const std::string copy(s.substr(i, token_end - i));
  const size_t used = scan_double_terminated(copy.c_str(), value, finite);
  return used == 0 ? 0 : i + used;
}

}  // namespace frognet
