#include "c_locale.h"

#include <stdexcept>

namespace frognet::py_bind {

namespace {

// Made once and kept for the life of the process: a locale object is not thread-bound.
locale_t c_locale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return c;
}

}  // namespace

CLocaleScope::CLocaleScope() {
  locale_t c = c_locale();
  if (c == locale_t{}) throw std::runtime_error("cannot make the \"C\" locale for reading numbers");
  previous_ = uselocale(c);
}

CLocaleScope::~CLocaleScope() { uselocale(previous_); }

}  // namespace frognet::py_bind
