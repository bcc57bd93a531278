#include "core/scan.h"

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

size_t scan_double(std::string_view s, double* value, bool* finite) {
  size_t i = 0;
  while (i < s.size() && is_space(s[i])) ++i;
  // strtod needs a terminated string. A real holds no white space, so the copy ends at
  // the next blank: reading a long file number by number stays linear.
  size_t token_end = i;
  while (token_end < s.size() && !is_space(s[token_end])) ++token_end;
  std::string copy(s.substr(i, token_end - i));
  if (copy.empty()) return 0;
  char first = copy[0];
  // scanf does not take leading white space after the sign, nor a bare sign.
  if (!(std::isdigit(static_cast<unsigned char>(first)) || first == '+' || first == '-' ||
        first == '.' || first == 'i' || first == 'I' || first == 'n' || first == 'N'))
    return 0;
  if ((first == '+' || first == '-') && copy.size() > 1 && is_space(copy[1])) return 0;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(copy.c_str(), &end);
  size_t used = static_cast<size_t>(end - copy.c_str());
  if (used == 0) return 0;
  bool ok = !(errno == ERANGE && std::isinf(v));
  if (value) *value = v;
  if (finite) *finite = ok;
  return i + used;
}

}  // namespace frognet
