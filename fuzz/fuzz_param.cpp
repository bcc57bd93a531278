// The parameter file reader on arbitrary bytes: it must end and leave whole numbers in
// their range; whatever it loaded must survive saving and loading again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/console.h"
#include "core/reset.h"
#include "files/param_file.h"
#include "fuzz/harness.h"
#include "fuzz/invariants.h"

using frognet::fuzzing::check;
using frognet::fuzzing::pristine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace frognet;
  auto s = std::make_unique<System>(pristine());
  TextReader in(std::string(reinterpret_cast<const char*>(data), size));
  RecordingConsole con;
  if (read_params(in, s->params, con) != 0) std::abort();
  check(invariants::params(s->params), "reading");

  auto again = std::make_unique<System>(pristine());
  TextReader saved(format_params(s->params));
  RecordingConsole quiet;
  read_params(saved, again->params, quiet);
  if (!quiet.alerts.empty()) check("the saved file gave a message", "saving");
  check(invariants::round_trip(s->params, again->params), "saving and loading");
  return 0;
}
