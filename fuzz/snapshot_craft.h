#pragma once
// Crafting snapshots for the fuzz target and the tests: the state's digest stands right after
// the build identity and the state follows it, so edited bytes can be given a checksum that
// matches again, as a crafted file would have; and the fields where damage tells most.

#include <string>
#include <vector>

#include "io/sha256.h"
#include "ui/snapshot.h"
#include "model/state.h"
#include "ui/screen.h"

namespace frognet::fuzzing {

constexpr size_t kSnapshotDigestBytes = 64;

inline size_t snapshot_digest_at(const std::string& bytes) {
  const std::string id = snapshot_build_identity();
  return bytes.find(id) + id.size();
}

inline size_t snapshot_state_at(const std::string& bytes) {
  return snapshot_digest_at(bytes) + kSnapshotDigestBytes;
}

inline std::string resealed(std::string bytes) {
  const size_t at = snapshot_state_at(bytes);
  return bytes.replace(snapshot_digest_at(bytes), kSnapshotDigestBytes,
                       sha256_of_bytes(bytes.data() + at, bytes.size() - at));
}

// The fields that code indexes or chooses with, or that their users limit: where random
// damage tells most.
struct Field {
  size_t at, size;  // within the state: System, then the screen
};
inline std::vector<Field> telling_fields(const System& s) {
  auto f = [&](const auto& m) {
    return Field{static_cast<size_t>(reinterpret_cast<const char*>(&m) - reinterpret_cast<const char*>(&s)),
                 sizeof m};
  };
  return {f(s.world.Pox),    f(s.world.Poy),     f(s.world.Direc),   f(s.world.World),
          f(s.gen.RndVec),   f(s.gen.SEED),      f(s.disp.eeg_ready), f(s.disp.wave_pos),
          f(s.disp.eeg),     f(s.disp.TimePos),  f(s.disp.DispUp),   f(s.disp.SCR),
          f(s.disp.GREY),    f(s.disp.NtCol),    f(s.disp.EegB),     f(s.disp.EegE),
          f(s.net.Type),     f(s.net.SynNum),    f(s.net.Syn),       f(s.net.SynType),
          f(s.net.State),    f(s.net.LastTir),   f(s.net.NeiSta),    f(s.world.PLEAb),
          f(s.world.PLEAe),  f(s.world.PAINb),   f(s.world.PAINe),   f(s.world.pause),
          f(s.world.world_model), f(s.Gen),      f(s.params.HL_AUX), f(s.params.ACTIVE),
          Field{sizeof(System) + sizeof(int) * SCREEN_W * SCREEN_H, 16}};  // the screen's cursor
}

}  // namespace frognet::fuzzing
