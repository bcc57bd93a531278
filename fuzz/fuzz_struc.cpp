// The structure file reader on arbitrary bytes: it must end, stay inside every table and
// leave a structure that the reset and the equipment count can take as it is.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "io/console.h"
#include "model/reset.h"
#include "io/struc_file.h"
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
  if (read_structure(in, *s, con) != 0) std::abort();
  check(invariants::structure(*s), "reading");

  // The file checker's reading: the same structure, the same messages.
  auto heard = std::make_unique<System>(pristine());
  TextReader again(text);
  ListeningConsole listening(line_count(again.text()));
  read_structure(again, *heard, listening);
  check(invariants::same_structure(*s, *heard), "listening");
  if (listening.alerts != con.alerts) check("other messages", "listening");
  reset(*s);
  setEqu(s->net);
  check(invariants::structure(*s), "the reset");
  check(invariants::equipment(s->net), "setEqu");
  return 0;
}
