/*
 * Formats printf arguments into a std::string, using the heap buffer only for text of 256
 * characters or more.
 */
#include "model/format.h"

#include <cstdio>
#include <vector>

namespace frognet {

std::string vformat(const char* fmt, va_list ap) {
  va_list copy;
  // The first pass uses up its list, so it gets a copy and `ap` stays fresh for the second.
  va_copy(copy, ap);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return {};
  if (n < static_cast<int>(sizeof small)) return std::string(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, ap);
  return std::string(big.data(), static_cast<size_t>(n));
}

std::string format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  return s;
}

}  // namespace frognet
