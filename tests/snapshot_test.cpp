// Snapshots that cannot break the program: bytes changed after the snapshot was taken are
// refused by their checksum, and bytes crafted with a valid checksum are refused naming the
// field whenever a value is one the program would index or choose with and cannot use; what
// their users limit themselves is taken as it is and runs. A refusal leaves everything as it
// was, and a good snapshot goes on bit for bit.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "ui/driver.h"
#include "ui/snapshot.h"
#include "ui/start_without_dialogs.h"
#include "io/state_dump.h"
#include "fuzz/snapshot_craft.h"
#include "fuzz/use_whole_state.h"
#include "support/batch_run.h"
#include "support/test_screen.h"
#include "support/refusals.h"

namespace frognet {
namespace {

using testing::TestScreen;

// The sample network after `gens` generations, on its screen.
struct Taken {
  TestScreen t;
  std::unique_ptr<System> s = std::make_unique<System>();
  explicit Taken(int gens) {
    TextReader struc(testing::read_file(testing::sample("struc01.zub")));
    TextReader param(testing::read_file(testing::sample("param01.zub")));
    start_without_dialogs(t.screen, *s, "s", struc, "p", param, std::nullopt, LoadSinks{});
    run(t.screen, *s, gens);
  }
  std::string bytes() const { return encode_snapshot(*s, t.screen.contents()); }
  // A snapshot of this state changed by `edit`, with a checksum that matches: what a crafted
  // file holds.
  std::string crafted(const std::function<void(System&, Screen::Contents&)>& edit) const {
    auto x = std::make_unique<System>(*s);
    Screen::Contents c = t.screen.contents();
    edit(*x, c);
    return encode_snapshot(*x, c);
  }
};

// The whole state, the tables the dump leaves out included (compared field by field: the
// bytes between fields are no part of it).
bool same_state(const System& a, const System& b) {
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  return dump_state(a) == dump_state(b) && same(a.net.NeiSta, b.net.NeiSta) &&
         same(a.world.world_model, b.world.world_model) && same(a.disp.eeg, b.disp.eeg) &&
         same(a.disp.wave_pos, b.disp.wave_pos) && same(a.disp.wave, b.disp.wave) &&
         a.disp.eeg_ready == b.disp.eeg_ready;
}

// 300 generations and every drawing (fuzz/use_whole_state.h); a snapshot of what came of it
// is restored again.
void run_and_draw_everything(System& s, const Screen::Contents& c) {
  const std::string after = fuzzing::use_whole_state(s, c, 300);
  auto back = std::make_unique<System>();
  Screen::Contents again;
  std::string error;
  EXPECT_EQ(testing::snapshot_refusal(after, back.get(), &again), "");
}

TEST(Snapshot, AGoodSnapshotGoesOnBitForBit) {
  Taken taken(260);  // the sweep has wrapped once
  const std::string bytes = taken.bytes();
  auto back = std::make_unique<System>();
  Screen::Contents c;
  std::string error;
  ASSERT_EQ(testing::snapshot_refusal(bytes, back.get(), &c), "");
  TestScreen t2;
  t2.screen.set_contents(c);
  run(taken.t.screen, *taken.s, 300);
  run(t2.screen, *back, 300);
  EXPECT_TRUE(same_state(*back, *taken.s));
  EXPECT_EQ(t2.screen.framebuffer().px, taken.t.screen.framebuffer().px);
  for (int r = 1; r <= TEXT_ROWS; ++r) EXPECT_EQ(t2.row(r), taken.t.row(r)) << r;
}

TEST(Snapshot, DamagedOrCraftedSnapshotsAreRefusedNamingTheFieldAndChangeNothing) {
  Taken taken(260);
  const std::string good = taken.bytes();
  const size_t state_at = fuzzing::snapshot_state_at(good);
  auto flipped = [&](size_t at) {
    std::string x = good;
    x[at] = static_cast<char>(x[at] ^ 0x10);
    return x;
  };
  auto cut_and_padded = [&](size_t keep) {
    std::string x = good.substr(0, keep);
    return x.append(good.size() - keep, '\0');
  };
  using Edit = std::function<void(System&, Screen::Contents&)>;
  auto crafted = [&](const Edit& e) { return taken.crafted(e); };
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  const char* damaged = "snapshot damaged: the state's checksum does not match";
  const Case cases[] = {
      {"a bit flipped in the model", flipped(state_at + 1000), damaged},
      {"a bit flipped in the framebuffer", flipped(good.size() - 5000), damaged},
      {"a bit flipped in the checksum", flipped(state_at - 1), damaged},
      {"cut and padded with zeros", cut_and_padded(state_at + sizeof(System) / 2), damaged},
      {"the frog left of the map", crafted([](System& s, auto&) { s.world.Pox = -1; }),
       "snapshot refused: Pox is outside the map (0-19)"},
      {"the frog far right", crafted([](System& s, auto&) { s.world.Pox = INT_MAX; }),
       "snapshot refused: Pox is outside the map (0-19)"},
      {"the frog below the map", crafted([](System& s, auto&) { s.world.Poy = 20; }),
       "snapshot refused: Poy is outside the map (0-19)"},
      {"no heading", crafted([](System& s, auto&) { s.world.Direc = 'x'; }),
       "snapshot refused: Direc is not one of n, e, s, w"},
      {"a square above 7", crafted([](System& s, auto&) { s.world.World[3][4] = 8; }),
       "snapshot refused: World[3] holds a square outside 0-7"},
      {"a negative square", crafted([](System& s, auto&) { s.world.World[19][19] = -1; }),
       "snapshot refused: World[19] holds a square outside 0-7"},
      {"the generator's slot past its table", crafted([](System& s, auto&) { s.gen.RndVec[0] = 8; }),
       "snapshot refused: RndVec[0] is outside 0-7"},
      {"a negative generator slot", crafted([](System& s, auto&) { s.gen.RndVec[0] = -1; }),
       "snapshot refused: RndVec[0] is outside 0-7"},
      {"a bool holding 2", crafted([](System& s, auto&) { std::memset(&s.disp.eeg_ready, 2, 1); }),
       "snapshot refused: eeg_ready holds 2, which is no bool (0 or 1)"},
      {"a trace baseline below the screen", crafted([](System& s, auto&) { s.disp.wave_pos[1] = 480; }),
       "snapshot refused: wave_pos[1] is not the trace's baseline (463)"},
      {"a baseline that would overflow", crafted([](System& s, auto&) { s.disp.wave_pos[0] = INT_MIN; }),
       "snapshot refused: wave_pos[0] is not the trace's baseline (455)"},
      {"a trace point above the screen", crafted([](System& s, auto&) { s.disp.eeg[249][3] = -1; }),
       "snapshot refused: eeg[249][3] is off the screen (0-479)"},
      {"the text cursor in column 0", crafted([](System&, Screen::Contents& c) { c.col = 0; }),
       "snapshot refused: the screen's text cursor column is outside 1-80"},
      {"the text cursor past column 80", crafted([](System&, Screen::Contents& c) { c.col = 81; }),
       "snapshot refused: the screen's text cursor column is outside 1-80"},
      {"the text cursor below row 30", crafted([](System&, Screen::Contents& c) { c.row = 31; }),
       "snapshot refused: the screen's text cursor row is outside 1-30"},
      {"a scan code past a byte", crafted([](System&, Screen::Contents& c) { c.pending_scan = 256; }),
       "snapshot refused: the screen's waiting scan code is neither -1 (none) nor 0-255"},
      {"a display letter past ASCII", crafted([](System& s, auto&) { s.disp.DispUp = '\xe9'; }),
       "snapshot refused: DispUp is a byte above 127, which no state dump can hold"},
  };
  for (const Case& k : cases) {
    auto target = std::make_unique<System>(*taken.s);
    Screen::Contents c = taken.t.screen.contents();
    c.col = 7;
    const Screen::Contents before = c;
    std::string error;
    error = testing::snapshot_refusal(k.bytes, target.get(), &c);
    EXPECT_FALSE(error.empty()) << k.what;
    EXPECT_EQ(error.rfind(k.reason, 0), 0u) << k.what << ": " << error;
    EXPECT_TRUE(same_state(*target, *taken.s)) << k.what;
    EXPECT_TRUE(c.fb.px == before.fb.px && c.col == before.col) << k.what;
    EXPECT_EQ(snapshot_generation(k.bytes), -1) << k.what;
  }
  EXPECT_EQ(snapshot_generation(good), 260);
}

// Damaged tables whose users limit them themselves come back as they were and run: a cell
// type or synapse kind outside 0-7, a source outside 0-99, a negative state, a slot count
// outside 0-36, an unknown display letter, colours outside the palette, a TimePos outside the
// sweep, an unready sweep's leftovers, pixels and a drawing colour above 15.
TEST(Snapshot, DamageTheProgramLimitsItselfIsKeptAndRuns) {
  Taken taken(260);
  const std::string bytes = taken.crafted([](System& s, Screen::Contents& c) {
    s.net.Type[5] = 9;
    s.net.SynType[6][0] = -3;
    s.net.Syn[7][0] = 250;
    s.net.State[8] = -5;
    s.net.SynNum[9] = 40;
    s.net.SynNum[10] = -2;
    s.net.LastTir[11] = INT_MIN;
    s.disp.DispUp = '?';
    s.disp.SCR = 7;
    s.disp.GREY[1][3] = -3;
    s.disp.NtCol[0][2] = 1000;
    s.disp.TimePos = 9999;
    s.disp.EegB[0] = INT_MIN;
    s.disp.EegE[0] = INT_MAX;
    s.world.PLEAb = -50;
    s.world.PLEAe = 500;
    s.world.pause = INT_MIN;
    s.world.world_model[4][4] = '@';
    s.Gen = INT64_MAX - 10;
    c.colour = -7;
    c.fb.px[1234] = 1000;
    c.pending_scan = 77;
  });
  auto back = std::make_unique<System>();
  Screen::Contents c;
  std::string error;
  ASSERT_EQ(testing::snapshot_refusal(bytes, back.get(), &c), "");
  EXPECT_EQ(back->net.Syn[7][0], 250);
  EXPECT_EQ(back->disp.DispUp, '?');
  EXPECT_EQ(c.pending_scan, 77);
  run_and_draw_everything(*back, c);
  EXPECT_EQ(back->Gen, INT64_MAX);  // the count stops at its limit

  // An unready sweep's memory is never read: it is set up anew from the baselines.
  const std::string unready = taken.crafted([](System& s, Screen::Contents&) {
    s.disp.eeg_ready = false;
    s.disp.wave_pos[2] = INT_MIN;
    s.disp.eeg[10][1] = -100000;
  });
  ASSERT_EQ(testing::snapshot_refusal(unready, back.get(), &c), "");
  run_and_draw_everything(*back, c);
}

// Random damage with a checksum made to match, as a crafted file would have it: each is
// refused with a reason, or runs 300 generations and every drawing without harm (in the
// sanitizer build, without touching anything outside a table). Half the edits go to the
// telling fields and the screen's cursor, the rest anywhere in the model or the screen.
// FROGNET_SNAPSHOT_CASES sets the number of snapshots (default 80).
TEST(Snapshot, RandomDamageWithAMatchingChecksumIsRefusedOrRunsSafely) {
  Taken taken(260);
  const std::string good = taken.bytes();
  const size_t state_at = fuzzing::snapshot_state_at(good);
  const std::vector<fuzzing::Field> fields = fuzzing::telling_fields(*taken.s);
  const char* env = std::getenv("FROGNET_SNAPSHOT_CASES");
  const int cases = env ? std::atoi(env) : 80;
  std::mt19937 rng(20261222);
  auto below = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  const int32_t extremes[] = {-2, -1, 0, 1, 2, 7, 8, 20, 30, 80, 81, 99, 100, 255, 256, 479, 480,
                              INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1};
  int refused = 0, ran = 0;
  for (int k = 0; k < cases; ++k) {
    std::string x = good;
    const int edits = 1 + static_cast<int>(below(3));
    for (int e = 0; e < edits; ++e) {
      fuzzing::Field f{0, x.size() - state_at};
      if (below(2) == 0) f = fields[below(fields.size())];
      else if (below(4) != 0) f = {0, sizeof(System)};
      size_t at = state_at + f.at + below(f.size);
      if (f.size < 4 || below(2) == 0) {
        x[at] = static_cast<char>(x[at] ^ (1 + below(255)));
      } else {
        at -= (at - state_at - f.at) % 4;  // a whole 32-bit value of the field
        if (at + 4 > state_at + f.at + f.size) at = state_at + f.at + f.size - 4;
        const int32_t v = extremes[below(std::size(extremes))];
        std::memcpy(&x[at], &v, 4);
      }
    }
    x = fuzzing::resealed(x);
    auto s = std::make_unique<System>(*taken.s);
    Screen::Contents c;
    std::string error;
    if (!(error = testing::snapshot_refusal(x, s.get(), &c)).empty()) {
      ++refused;
      EXPECT_EQ(error.rfind("snapshot refused: ", 0), 0u) << error;
      EXPECT_TRUE(same_state(*s, *taken.s));
      continue;
    }
    ++ran;
    run_and_draw_everything(*s, c);
  }
  EXPECT_EQ(refused + ran, cases);
  if (cases >= 50) {
    EXPECT_GT(refused, 0);
    EXPECT_GT(ran, 0);
  }
}

}  // namespace
}  // namespace frognet
