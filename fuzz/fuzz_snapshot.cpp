// Snapshots with a checksum that matches but bytes edited as a crafted file could hold them:
// each is refused with a reason and leaves the target as it was, or runs generations with
// every drawing, and what comes of it is a snapshot that restores again.
//
// An input is a list of edits of 9 bytes each: a field (one of the telling fields, or else
// anywhere in the state), 3 bytes of offset within it (little-endian), a mode (bit 0: write
// the 4 value bytes as a whole 32-bit value, else add the first to the byte), 4 value bytes.

#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/error.h"
#include "ui/driver.h"
#include "ui/snapshot.h"
#include "ui/start_without_dialogs.h"
#include "io/text_reader.h"
#include "fuzz/harness.h"
#include "fuzz/snapshot_craft.h"
#include "fuzz/use_whole_state.h"

using frognet::fuzzing::check;

namespace {

constexpr int kGenerations = 300;
constexpr size_t kEditBytes = 9;

std::string read_sample(const char* name) {
  std::string text;
  const std::string path = std::string(FROGNET_SAMPLE_DIR) + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) check("cannot read " + path, "starting");
  char buf[4096];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

// The sample network after 260 generations (the sweep has wrapped once), with its screen.
struct Good {
  std::unique_ptr<frognet::System> s = std::make_unique<frognet::System>();
  std::string bytes;
  Good() {
    using namespace frognet;
    fuzzing::KeysBackend keys;
    Screen scr(keys);
    TextReader struc(read_sample("struc01.zub"));
    TextReader param(read_sample("param01.zub"));
    start_without_dialogs(scr, *s, "struc01.zub", struc, "param01.zub", param, std::nullopt, LoadSinks{});
    run(scr, *s, 260);
    bytes = encode_snapshot(*s, scr.contents());
  }
};

const Good& good() {
  static const Good g;
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace frognet;
  const Good& g = good();
  static const std::vector<fuzzing::Field> fields = fuzzing::telling_fields(*g.s);
  std::string x = g.bytes;
  const size_t state_at = fuzzing::snapshot_state_at(x);
  for (size_t e = 0; e + kEditBytes <= size; e += kEditBytes) {
    const uint8_t* edit = data + e;
    const fuzzing::Field f = edit[0] < fields.size() ? fields[edit[0]] : fuzzing::Field{0, x.size() - state_at};
    const size_t offset = edit[1] | edit[2] << 8 | edit[3] << 16;
    size_t at = state_at + f.at + offset % f.size;
    if ((edit[4] & 1) && f.size >= 4) {
      at -= (at - state_at - f.at) % 4;
      if (at + 4 > state_at + f.at + f.size) at = state_at + f.at + f.size - 4;
      std::memcpy(&x[at], edit + 5, 4);
    } else {
      x[at] = static_cast<char>(static_cast<uint8_t>(x[at]) + edit[5]);
    }
  }
  x = fuzzing::resealed(x);

  auto s = std::make_unique<System>(*g.s);
  Screen::Contents c;
  std::string error;
  try {
    decode_snapshot(x, s.get(), &c);
  } catch (const InputError& e) {
    error = e.what();
  }
  if (!error.empty()) {
    if (error.rfind("snapshot refused: ", 0) != 0) check("refused without naming a field: " + error, "decoding");
    auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    if (s->world.Pox != g.s->world.Pox || s->world.Direc != g.s->world.Direc || s->Gen != g.s->Gen ||
        !same(s->world.World, g.s->world.World) || !same(s->gen.RndVec, g.s->gen.RndVec) ||
        !same(s->net.State, g.s->net.State) || !same(s->disp.eeg, g.s->disp.eeg))
      check("a refusal changed the target", "decoding");
    return 0;
  }
  const std::string after = fuzzing::use_whole_state(*s, c, kGenerations);
  auto back = std::make_unique<System>();
  Screen::Contents again;
  try {
    decode_snapshot(after, back.get(), &again);
  } catch (const InputError& e) {
    check(std::string("its own snapshot refused: ") + e.what(), "running");
  }
  return 0;
}
