#pragma once
// The readers of dumps and snapshots throw an InputError for what they refuse: these give
// its message, "" when the input was taken, so that tables of cases can compare reasons.

#include <string>
#include <string_view>

#include "io/resume.h"
#include "model/error.h"
#include "ui/snapshot.h"

namespace frognet::testing {

inline std::string dump_refusal(const std::string& text, System& s) {
  try {
    read_state_dump(text, s);
  } catch (const InputError& e) {
    return e.what();
  }
  return "";
}

inline std::string snapshot_refusal(std::string_view bytes, System* s, Screen::Contents* screen) {
  try {
    decode_snapshot(bytes, s, screen);
  } catch (const InputError& e) {
    return e.what();
  }
  return "";
}

}  // namespace frognet::testing
