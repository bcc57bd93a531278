#pragma once
// Snapshots: the whole system and the screen as bytes, to be put back later in this or
// another process of the same build. A snapshot holds the model, the generator, world and
// agent, the display state with the trace memory, and the framebuffer and text grid, so
// that the run and its drawing go on bit for bit.
//
// Layout: the magic line "frognet snapshot\n", a format version, the build identity (the
// version, the compiler and the sizes of the raw parts), the SHA-256 of the state (64
// lower-case hex digits), then the state: System and Screen::Contents as raw bytes. A
// snapshot of another build is refused, since the raw parts are only meaningful to the build
// that wrote them. Bytes changed after the snapshot was taken (a file cut and padded, a
// flipped bit) no longer match the digest and are refused. Bytes that match it are still
// checked before anything is taken: whatever the program indexes with or chooses by must
// hold a value it can use (the rules of a state dump, state_rules.h, and what only the raw
// form holds: bools, the text cursor, the trace memory, a waiting scan code).

#include <string>
#include <string_view>

#include "model/state.h"
#include "ui/screen.h"

namespace frognet {

// What a snapshot must match to be read back.
std::string snapshot_build_identity();

std::string encode_snapshot(const System& s, const Screen::Contents& screen);
// An InputError with the reason (both outputs untouched) for bytes that are not an
// undamaged snapshot of this build, or that hold a value the program cannot run with (the
// reason names the field).
void decode_snapshot(std::string_view bytes, System* s, Screen::Contents* screen);
// The generation count stored in a snapshot, or -1 when decode_snapshot would refuse it.
long long snapshot_generation(std::string_view bytes);

}  // namespace frognet
