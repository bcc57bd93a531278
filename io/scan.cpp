#include "io/scan.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The parts of a real at the start of a text: where its mantissa ends (0 without a
// digit), and how far an attempt to read it gets.
struct RealParts {
  size_t length = 0;   // through the mantissa and a complete exponent
  size_t attempt = 0;  // through everything that could still begin a real
};

// `at(i)` is the i-th character, '\0' past the end: a real never holds a byte zero, so a
// terminated text and a view read alike and no character behind the real is looked at.
template <typename At>
RealParts real_parts(At at) {
  RealParts r;
  size_t i = 0;
  if (at(i) == '+' || at(i) == '-') ++i;
  size_t digits = 0;
  while (is_digit(at(i))) ++i, ++digits;
  if (at(i) == '.') {
    ++i;
    while (is_digit(at(i))) ++i, ++digits;
  }
  r.attempt = i;
  if (digits == 0) return r;
  r.length = i;
  if (at(i) == 'e' || at(i) == 'E') {
    size_t e = i + 1;
    if (at(e) == '+' || at(e) == '-') ++e;
    r.attempt = e;
    if (is_digit(at(e))) {
      while (is_digit(at(e))) ++e;
      r.length = r.attempt = e;
    }
  }
  return r;
}

RealParts real_parts(std::string_view s) {
  return real_parts([s](size_t i) { return i < s.size() ? s[i] : '\0'; });
}

// strtod on exactly the `n` characters of a decimal real.
double to_double(const char* s, size_t n, bool* finite) {
  char small[64];
  std::string large;
  const char* text = small;
  if (n < sizeof small) {
    std::memcpy(small, s, n);
    small[n] = '\0';
  } else {
    large.assign(s, n);
    text = large.c_str();
  }
  errno = 0;
  const double v = std::strtod(text, nullptr);
  if (finite) *finite = !(errno == ERANGE && std::isinf(v));
  return v;
}

}  // namespace

size_t decimal_real_length(std::string_view s) { return real_parts(s).length; }

void decimal_real_lengths(const char* s, size_t* length, size_t* attempt) {
  const RealParts r = real_parts([s](size_t k) { return s[k]; });
  *length = r.length;
  *attempt = r.attempt;
}

size_t scan_double_terminated(const char* s, double* value, bool* finite) {
  size_t i = 0;
  while (s[i] != '\0' && is_space(s[i])) ++i;
  const char* start = s + i;
  const size_t used = real_parts([start](size_t k) { return start[k]; }).length;
  if (used == 0) return 0;
  const double v = to_double(start, used, finite);
  if (value) *value = v;
  return i + used;
}

size_t scan_double(std::string_view s, double* value, bool* finite) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  const size_t used = decimal_real_length(s.substr(i));
  if (used == 0) return 0;
  const double v = to_double(s.data() + i, used, finite);
  if (value) *value = v;
  return i + used;
}

}  // namespace frognet
