#pragma once
// printf into a std::string.

#include <cstdarg>
#include <string>

namespace frognet {

std::string vformat(const char* fmt, va_list ap);
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace frognet
