// The parameter file reader on arbitrary bytes: it must end and leave whole numbers in
// their range; whatever it loaded must survive saving and loading again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "io/console.h"
#include "model/reset.h"
#include "io/param_file.h"
#include "fuzz/harness.h"
#include "fuzz/invariants.h"

using frognet::fuzzing::check;
using frognet::fuzzing::line_count;
using frognet::fuzzing::ListeningConsole;
using frognet::fuzzing::pristine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace frognet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto s = std::make_unique<System>(pristine());
  TextReader in(text);
  RecordingConsole con;
  if (read_params(in, s->params, con) != 0) std::abort();
  check(invariants::params(s->params), "reading");

  // The file checker's reading loads the same parameters.
  auto heard = std::make_unique<System>(pristine());
  TextReader listened(text);
  ListeningConsole listening(line_count(listened.text()));
  read_params(listened, heard->params, listening);
  if (format_params(heard->params) != format_params(s->params) ||
      heard->params.HL_A != s->params.HL_A)
    check("other parameters", "listening");

  auto again = std::make_unique<System>(pristine());
  TextReader saved(format_params(s->params));
  RecordingConsole quiet;
  read_params(saved, again->params, quiet);
  if (!quiet.alerts.empty()) check("the saved file gave a message", "saving");
  check(invariants::round_trip(s->params, again->params), "saving and loading");
  return 0;
}
