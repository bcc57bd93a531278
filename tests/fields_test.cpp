// The table of fields: its lines hold together (what the dump, the resume, the editors and
// the Python module take from them), every dumped field comes back from a dump bit for bit,
// and the half-life factors follow their half-lives when they should and only then.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "io/resume.h"
#include "io/state_dump.h"
#include "model/fields.h"
#include "model/random.h"
#include "model/reset.h"
#include "model/world_map.h"
#include "support/refusals.h"

namespace frognet {
namespace {

TEST(FieldsTable, LinesHoldTogether) {
  std::set<std::string> names;
  for (const Field& f : all_fields()) {
    SCOPED_TRACE(f.name);
    // insert() reports false in second when the name is already in the set. Fields are looked up
    // by name, so two lines with one name would make the lookup ambiguous.
    EXPECT_TRUE(names.insert(f.name).second) << "named twice";
    if (f.part == Part::Cell) {
      EXPECT_EQ(f.dims[0], N_C);
    }
    if (f.part == Part::Synapse) {
      EXPECT_EQ(f.rank, 2);
      EXPECT_EQ(f.dims[0], N_C);
      EXPECT_EQ(f.dims[1], MAX_SYN);
    }
    if (f.encoding == Encoding::Letter) {
      EXPECT_EQ(f.stored, Stored::Char);
      EXPECT_EQ(f.rank, 0);
    }
    if (f.encoding == Encoding::Digits || f.encoding == Encoding::MapChars) {
      EXPECT_EQ(f.stored, Stored::Char);
      EXPECT_EQ(f.rank, 2);
    }
    // The parameter mapping and the editors store parameters as int or double only.
    if (f.part == Part::Param) {
      EXPECT_TRUE(f.stored == Stored::Int32 || f.stored == Stored::Double);
      EXPECT_NE(f.edit, Edit::None);
      EXPECT_TRUE(f.dumped);
    } else if (f.part == Part::Cell) {
      EXPECT_TRUE(f.edit == Edit::None || f.edit == Edit::Whole || f.edit == Edit::Level);
    } else {
      EXPECT_EQ(f.edit, Edit::None);
    }
    // The cell inspector and sim.set_cell store whole numbers as int and levels as float.
    if (f.edit == Edit::Whole) {
      EXPECT_EQ(f.stored, Stored::Int32);
      EXPECT_LE(f.low, f.high);
      EXPECT_NE(f.rule, nullptr);
    }
    if (f.edit == Edit::Level) {
      EXPECT_EQ(f.stored, Stored::Float);
      EXPECT_NE(f.rule, nullptr);
    }
    if (f.edit == Edit::Real || f.edit == Edit::NoEditor) {
      EXPECT_EQ(f.stored, Stored::Double);
      EXPECT_GT(f.saved_decimals, 0);
    }
    if (f.edit == Edit::HalfLife || f.edit == Edit::Toggle) {
      EXPECT_EQ(f.stored, Stored::Int32);
    }
    // A factor comes from a half-life of its own shape, and each half-life gives one factor.
    if (f.edit == Edit::Derived) {
      // These two checks are ASSERTs because the following lines use f.from and h as valid
      // pointers. A failure ends the whole test, so later lines of the table are then not checked.
      ASSERT_NE(f.from, nullptr);
      const Field* h = find_field(f.from);
      ASSERT_NE(h, nullptr) << f.from;
      EXPECT_EQ(h->edit, Edit::HalfLife);
      EXPECT_EQ(h->rank, f.rank);
      // Equal counts let element k of the factor belong to element k of the half-life, which is
      // how derive_factor() is called below with a single element number.
      EXPECT_EQ(h->count(), f.count());
      EXPECT_EQ(f.stored, Stored::Double);
      EXPECT_NE(f.factor, Factor::None);
      EXPECT_NE(f.derive, Derive::None);
    }
    if (f.edit == Edit::HalfLife) {
      int factors = 0;
      // The null test must come first, since building a std::string from a null pointer is
      // undefined. Each match adds 1, so a half-life with no factor gives 0 and one with two gives
      // 2.
      for (const Field& g : all_fields()) factors += g.from && f.name == std::string(g.from);
      EXPECT_EQ(factors, 1);
    }
  }
}

// The elements each parameter editor reaches and the values it takes, as the editors and
// sim.params refuse them.
TEST(FieldsTable, EditorsRules) {
  struct Reach {
    const char* name;
    long i, j;
    bool reached;
  };
  const Reach reaches[] = {
      {"FOR", 1, 0, false},      {"FOR", 2, 0, true},       {"FOR", 7, 7, true},
      {"ACTIVE", 2, 1, false},   {"ACTIVE", 1, 2, false},   {"ACTIVE", 2, 2, true},
      {"ACTIVE", 7, 7, true},    {"CAT", 3, 3, false},      {"CAT", 0, 7, true},
      {"CAT", 7, 0, true},       {"REF_PERn", 7, 14, true}, {"REF_PERn", 8, 0, false},
      {"REF_PERn", 0, 15, false}, {"REF_PERn", -1, 0, false},
  };
  for (const Reach& r : reaches) {
    const long index[2] = {r.i, r.j};
    EXPECT_EQ(editor_reaches(field_named(r.name), index), r.reached)
        << r.name << "[" << r.i << "][" << r.j << "]";
  }
  const long one[1] = {7};
  EXPECT_TRUE(editor_reaches(field_named("NT_TH"), one));
  EXPECT_FALSE(editor_reaches(field_named("ATP"), one)) << "a single value has no index";

  const double inf = std::numeric_limits<double>::infinity();
  struct Takes {
    const char* name;
    double value;
    bool taken;
  };
  // Most pairs sit on either side of a limit: half-lives end at 32767 and -32768, Type at 0 and 7,
  // State at the largest int32, and AuxInp at the largest finite float. HL_P, REF_PERc and SynWei
  // refuse even an ordinary number.
  const Takes takes[] = {
      {"HL_PRI", 32767, true},  {"HL_PRI", 32768, false}, {"HL_AUX", -32768, true},
      {"HL_AUX", -32769, false}, {"ACTIVE", 0, true},     {"ACTIVE", 1, true},
      {"ACTIVE", 2, false},     {"ATP", 1e300, true},     {"ATP", -inf, false},
      {"NT_TH", std::nan(""), false}, {"HL_P", 0.5, false}, {"REF_PERc", 0.5, false},
      // The cell inspector's.
      {"Type", 0, true},       {"Type", 7, true},        {"Type", 8, false},
      {"Type", -1, false},     {"State", 0, true},       {"LastTir", -1, false},
      {"State", 2147483647.0, true}, {"State", 2147483648.0, false},
      {"AuxInp", 3.4028234663852886e38, true}, {"AuxInp", 3.5e38, false},
      {"NtInp2", -inf, false}, {"NtInp1", -1e-45, true}, {"SynWei", 1.0, false},
  };
  for (const Takes& t : takes)
    EXPECT_EQ(editor_takes(field_named(t.name), t.value), t.taken) << t.name << " " << t.value;
}

TEST(FieldsTable, FactorsFollowTheirHalfLivesWhenTheyShould) {
  Params p;
  // Each table gets its own formula, so a factor taken from the wrong half-life shows up.
  // HL_TRA[0] is 0, which brings a zero half-life into the check as well.
  for (int t = 0; t < MNT; ++t) p.HL_PRI[t] = t + 1, p.HL_TRA[t] = 2 * t, p.HL_SEC[t] = 30 - t;
  p.HL_AUX = 9;
  p.HL_A = 0.25;  // as loaded from another parameter file: a reset keeps it
  derive_factors(p, Derive::AtReset);
  for (int t = 0; t < MNT; ++t) {
    EXPECT_EQ(p.HL_P[t], half_life(t + 1)) << t;
    EXPECT_EQ(p.HL_T[t], 1.0 - half_life(2 * t)) << t;
    EXPECT_EQ(p.HL_S[t], half_life(30 - t)) << t;
  }
  EXPECT_EQ(p.HL_A, 0.25);
  // HL_A belongs to the load stage only, so this call replaces the 0.25 that the reset stage had
  // to leave alone.
  derive_factors(p, Derive::AtLoad);
  EXPECT_EQ(p.HL_A, half_life(9));

  // One element edited: its factor alone is computed again.
  const double before = p.HL_T[4];
  p.HL_TRA[3] = 17;
  // The call names the half-life that was edited, not the factor, and gives its element number. It
  // must come after the write, because the factor is worked out from the stored 17.
  derive_factor(p, field_named("HL_TRA"), 3);
  EXPECT_EQ(p.HL_T[3], 1.0 - half_life(17));
  EXPECT_EQ(p.HL_T[4], before);
}

// Every element of every dumped field set by the table, with values a resume takes: reading
// the dump gives them back to the bit, and the unused synapse slots and NeiSta as a reset
// leaves them.
TEST(FieldsTable, EveryDumpedFieldComesBackFromADump) {
  std::mt19937 rng(2027);
  // These values slip through an ordinary comparison: -0.0 equals 0.0, and a NaN never equals
  // itself. That is why the elements are compared as bytes further down.
  const float specials_f[] = {-0.0f, std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::denorm_min(),
                              std::numeric_limits<float>::max()};
  const double specials_d[] = {-0.0, std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::max(), 0.1};
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    auto s = std::make_unique<System>();
    for (const Field& f : all_fields()) {
      if (!f.dumped) continue;
      void* d = f.data(*s);
      for (size_t k = 0; k < f.count(); ++k) {
        switch (f.stored) {
          case Stored::Float: {
            // Random bits copied into a float reach the full range of exponents, which a random
            // decimal would rarely do. Patterns that are not finite are swapped for a listed
            // special, as is about one in eight of the others.
            uint32_t bits = static_cast<uint32_t>(rng());
            float v;
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v) || rng() % 8 == 0) v = specials_f[rng() % std::size(specials_f)];
            static_cast<float*>(d)[k] = v;
            break;
          }
          case Stored::Double: {
            // The generator yields 32 bits a draw, so two draws fill a double. The cast to 64 bits
            // must come before the shift, or the upper half could be lost.
            uint64_t bits = (static_cast<uint64_t>(rng()) << 32) | rng();
            double v;
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v) || rng() % 8 == 0) v = specials_d[rng() % std::size(specials_d)];
            static_cast<double*>(d)[k] = v;
            break;
          }
          case Stored::Int32: static_cast<int32_t*>(d)[k] = static_cast<int32_t>(rng()); break;
          case Stored::Int64:
            static_cast<int64_t*>(d)[k] = static_cast<int64_t>((static_cast<uint64_t>(rng()) << 32) | rng());
            break;
          case Stored::Char:
            // Digits fields hold the raw numbers 0 to 7, not the characters '0' to '7', while
            // MapChars fields hold one of ten map characters.
            static_cast<char*>(d)[k] = f.encoding == Encoding::Digits ? static_cast<char>(rng() % 8)
                                       : f.encoding == Encoding::MapChars ? "#.+1234567"[rng() % 10]
                                       : static_cast<char>(rng() % 128);  // a dump holds ASCII
            break;
          case Stored::Int8:
          case Stored::Bool: break;
        }
      }
    }
    // What a resume refuses is brought inside its rules.
    s->world.Pox = static_cast<int>(rng() % WO_SZ_X);
    s->world.Poy = static_cast<int>(rng() % WO_SZ_Y);
    s->world.Direc = "nesw"[rng() % 4];
    s->gen.RndVec[0] = static_cast<int>(rng() % 8);
    for (const Field& f : fields_in(Part::Counts)) {
      // The mask clears the sign bit, so a 64-bit count cannot be negative: -1 becomes INT64_MAX.
      // The other fields of this part are written as single bytes holding 0 or 1.
      if (f.stored == Stored::Int64)
        for (size_t k = 0; k < f.count(); ++k) static_cast<int64_t*>(f.data(*s))[k] &= INT64_MAX;
      else
        for (size_t k = 0; k < f.count(); ++k) static_cast<char*>(f.data(*s))[k] = static_cast<char>(rng() % 2);
    }
    for (int c = 0; c < N_C; ++c) {
      // Cell 0 has its slots full, while -5 and 99 are counts outside the normal range. They must
      // come back from the dump unchanged, although the checks below clamp them to 0 to MAX_SYN
      // before counting used slots.
      s->net.SynNum[c] = c == 0 ? MAX_SYN : c == 1 ? -5 : c == 2 ? 99 : static_cast<int>(rng() % (MAX_SYN + 1));
      // About half the slots get a valid cell number; the rest keep their random int, which may
      // name no cell at all.
      for (int k = 0; k < MAX_SYN; ++k)
        if (rng() % 2) s->net.Syn[c][k] = static_cast<int>(rng() % N_C);
    }
    for (int y = 0; y < WO_SZ_Y; ++y)
      for (int x = 0; x < WO_SZ_X; ++x)
        ASSERT_EQ(map_character(s->world.world_model[y][x]), s->world.world_model[y][x]);

    const std::string text = dump_state(*s);
    auto back = std::make_unique<System>();
    std::string error;
    ASSERT_EQ(testing::dump_refusal(text, *back), "");
    // Writing the resumed state again must give the same text. The ASSERT before it matters
    // because the second state is worth comparing only when the resume was accepted.
    EXPECT_EQ(dump_state(*back), text);
    for (const Field& f : all_fields()) {
      if (!f.dumped) continue;
      SCOPED_TRACE(f.name);
      const auto* a = static_cast<const unsigned char*>(f.data(*s));
      const auto* b = static_cast<const unsigned char*>(f.data(*back));
      const size_t size = f.element_size();
      for (size_t k = 0; k < f.count(); ++k) {
        // For a synapse field, element k is slot k % MAX_SYN of cell k / MAX_SYN. Slots from the
        // clamped count upwards are expected to hold f.empty, not the random value they had before
        // the dump.
        const int c = static_cast<int>(k / MAX_SYN), slot = static_cast<int>(k % MAX_SYN);
        const int used = std::clamp(s->net.SynNum[c], 0, MAX_SYN);
        if (f.part == Part::Synapse && slot >= used) {
          EXPECT_EQ(f.value(*back, k), f.empty) << "unused slot " << c << " " << slot;
          continue;
        }
        EXPECT_EQ(std::memcmp(a + k * size, b + k * size, size), 0) << "element " << k;
      }
    }
    // NeiSta is rebuilt rather than compared with the first state: a cold start gives the base
    // marks, and the used synapses are then laid over them.
    auto fresh = std::make_unique<System>();
    cold_start(fresh->params, fresh->net);
    for (int c = 0; c < N_C; ++c)
      for (int p = 0; p < N_C; ++p) {
        // Slots are applied in rising order, so when two name the same cell the later one wins.
        // Only the low byte of SynType is kept: 300 gives 300 & 0xff = 44.
        signed char mark = fresh->net.NeiSta[c][p];
        for (int k = 0; k < std::clamp(s->net.SynNum[c], 0, MAX_SYN); ++k)
          if (s->net.Syn[c][k] == p) mark = static_cast<signed char>(s->net.SynType[c][k] & 0xff);
        ASSERT_EQ(back->net.NeiSta[c][p], mark) << c << " " << p;
      }
  }
}

}  // namespace
}  // namespace frognet
