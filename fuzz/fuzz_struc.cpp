// The structure file reader on arbitrary bytes: it must end, stay inside every table and
// leave a structure that the reset and the equipment count can take as it is.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/console.h"
#include "core/reset.h"
#include "files/struc_file.h"
#include "fuzz/invariants.h"

namespace {

// A system right after the cold start, copied for every input: cheaper than clearing the
// tables again each time.
const frognet::System& pristine() {
  static const auto s = [] {
    auto fresh = std::make_unique<frognet::System>();
    frognet::cold_start(fresh->params, fresh->net);
    return fresh;
  }();
  return *s;
}

void check(const std::string& broken, const char* after) {
  if (broken.empty()) return;
  std::fprintf(stderr, "broken after %s: %s\n", after, broken.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace frognet;
  auto s = std::make_unique<System>(pristine());
  TextReader in(std::string(reinterpret_cast<const char*>(data), size));
  RecordingConsole con;
  if (read_structure(in, *s, con) != 0) std::abort();
  check(invariants::structure(*s), "reading");
  reset(*s);
  setEqu(s->net);
  check(invariants::structure(*s), "the reset");
  check(invariants::equipment(s->net), "setEqu");
  return 0;
}
