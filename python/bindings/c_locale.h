#pragma once
// The library reads and writes numbers with the C library ("%f", strtod), which follows the
// calling thread's locale. The programs never change it, but a Python program may set the
// process's locale (locale.setlocale) to one with a decimal comma, and parameter files,
// state dumps and the screen would then differ from the programs' or not read back. So
// every call into the library runs in the "C" locale: the calling thread switches to it for
// the call and back afterwards; the process's locale and other threads are never touched.
// Used as py::call_guard<CLocaleScope> on every function and method of the module.

#include <locale.h>

namespace frognet::py_bind {

class CLocaleScope {
 public:
  CLocaleScope();
  ~CLocaleScope();
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  locale_t previous_;
};

}  // namespace frognet::py_bind
