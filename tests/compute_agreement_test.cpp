// The vector cell update against the plain one, on every instruction set this processor and
// this build offer: networks full of awkward values (signed zeros, subnormals, infinities,
// NaN, negative levels, kinds and sources out of range, damaged slot counts) must come out
// the same to the bit. (On the instruction set without vectors, SCALAR or EMU128, compute()
// is the plain version itself; the other instruction sets are the comparisons that count.)

#include <gtest/gtest.h>

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <string>

#include "bench/bench_networks.h"
#include "model/compute.h"
#include "model/compute_reference.h"
#include "io/console.h"
#include "model/random.h"
#include "io/builders.h"

namespace frognet {
namespace {

class AwkwardValues {
 public:
  explicit AwkwardValues(uint32_t seed) : rng_(seed) {}

  int below(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool one_in(int n) { return below(n) == 0; }

  double level() {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const double special[] = {0.0,  -0.0, 1.0,   -1.0,   0.5,    1e-40, -1e-42, 3.4e38,
                              -3e38, inf, -inf, std::nan(""), 2.718281828, 1e30, 1e-30};
    if (one_in(4)) return special[below(static_cast<int>(std::size(special)))];
    return std::uniform_real_distribution<double>(-2.0, 12.0)(rng_);
  }
  double factor() {
    if (one_in(6)) return level();
    return std::uniform_real_distribution<double>(-0.5, 3.0)(rng_);
  }
  int index(int size) {
    const int wild[] = {-1, size, size + 7, -1000, std::numeric_limits<int>::max(),
                        std::numeric_limits<int>::min()};
    if (one_in(12)) return wild[below(static_cast<int>(std::size(wild)))];
    return below(size);
  }

 private:
  std::mt19937 rng_;
};

void fill_awkward(System& s, uint32_t seed) {
  AwkwardValues v(seed);
  Params& p = s.params;
  for (int t = 0; t < MNT; ++t) {
    p.HL_P[t] = v.factor();
    p.HL_T[t] = v.factor();
    p.HL_S[t] = v.factor();
    p.NT_TH[t] = v.factor();
    p.NT_PO[t] = v.factor();
    for (int k = 0; k < MNT; ++k) {
      p.FOR[t][k] = v.one_in(3) ? 8.0 * v.factor() : v.factor();
      p.CAT[t][k] = v.one_in(2) ? 0.0 : 0.1 * v.factor();
      p.ACTIVE[t][k] = v.one_in(3) ? 0 : v.index(5);
    }
    for (int r = 0; r < R_P_SPAN; ++r) {
      p.REF_PERn[t][r] = v.factor();
      p.REF_PERc[t][r] = v.factor();
    }
  }
  p.HL_A = v.factor();
  p.ATP = v.factor();
  p.LAC = v.factor();

  Network& n = s.net;
  for (int c = 0; c < N_C; ++c) {
    n.Type[c] = v.index(MNT);
    const int32_t states[] = {0, 0, 1, 13, 14, 15, std::numeric_limits<int32_t>::max(), -3};
    n.State[c] = v.one_in(2) ? states[v.below(static_cast<int>(std::size(states)))] : v.below(30);
    n.LastTir[c] = v.below(50);
    n.SynNum[c] = v.index(MAX_SYN + 1);
    n.AuxInp[c] = static_cast<float>(v.level());
    for (int t = 0; t < MNT; ++t) {
      n.NtInp1[c][t] = static_cast<float>(v.level());
      n.NtInp2[c][t] = static_cast<float>(v.level());
      n.SynEq[c][t] = static_cast<float>(v.one_in(4) ? v.level() : 1.0);
    }
    for (int j = 0; j < MAX_SYN; ++j) {
      n.SynType[c][j] = v.index(MNT);
      n.Syn[c][j] = v.index(N_C);
      n.SynWei[c][j] = static_cast<float>(v.one_in(3) ? v.level() : 1.0 + v.below(4));
      n.SyNt1[c][j] = static_cast<float>(v.level());
      n.SyNt2[c][j] = static_cast<float>(v.level());
    }
  }
}

// Same bits, or both NaN: which NaN an operation returns may depend on the order in which the
// compiler hands it its operands; any NaN then acts alike in every later step.
template <size_t N>
std::string first_difference(const char* name, const float (&a)[N], const float (&b)[N]) {
  for (size_t i = 0; i < N; ++i) {
    const bool same = std::bit_cast<uint32_t>(a[i]) == std::bit_cast<uint32_t>(b[i]) ||
                      (std::isnan(a[i]) && std::isnan(b[i]));
    if (!same) return std::string(name) + "[" + std::to_string(i) + "]";
  }
  return "";
}
template <size_t R, size_t C>
std::string first_difference(const char* name, const float (&a)[R][C], const float (&b)[R][C]) {
  return first_difference(name, reinterpret_cast<const float(&)[R * C]>(a),
                          reinterpret_cast<const float(&)[R * C]>(b));
}

std::string difference(const Network& a, const Network& b) {
  if (std::memcmp(a.State, b.State, sizeof a.State) != 0) return "State";
  if (std::memcmp(a.LastTir, b.LastTir, sizeof a.LastTir) != 0) return "LastTir";
  for (const std::string& d :
       {first_difference("AuxInp", a.AuxInp, b.AuxInp), first_difference("NtInp1", a.NtInp1, b.NtInp1),
        first_difference("NtInp2", a.NtInp2, b.NtInp2), first_difference("SynWei", a.SynWei, b.SynWei),
        first_difference("SyNt1", a.SyNt1, b.SyNt1), first_difference("SyNt2", a.SyNt2, b.SyNt2)}) {
    if (!d.empty()) return d;
  }
  return "";
}

// Generations of compute against compute_reference from one start; stops at the first
// generation that differs.
void expect_same_run(const System& start, int generations, const std::string& what) {
  auto fast = std::make_unique<System>(start);
  auto plain = std::make_unique<System>(start);
  for (int g = 1; g <= generations; ++g) {
    compute(fast->params, fast->net);
    compute_reference(plain->params, plain->net);
    const std::string d = difference(fast->net, plain->net);
    ASSERT_EQ(d, "") << what << ", generation " << g;
  }
}

// As expect_same_run, with `change` applied to both copies before every generation: the
// structure or the parameters changed as builders, the inspector, the editors, a restored
// snapshot or a script writing the arrays change them.
using Change = void (*)(System&, int generation);
void expect_same_run_with_changes(const System& start, int generations, Change change,
                                  const std::string& what) {
  auto fast = std::make_unique<System>(start);
  auto plain = std::make_unique<System>(start);
  for (int g = 1; g <= generations; ++g) {
    change(*fast, g);
    change(*plain, g);
    compute(fast->params, fast->net);
    compute_reference(plain->params, plain->net);
    const std::string d = difference(fast->net, plain->net);
    ASSERT_EQ(d, "") << what << ", generation " << g;
  }
}

class EveryTarget : public ::testing::Test {
 protected:
  void TearDown() override { hwy::SetSupportedTargetsForTest(0); }

  template <typename Body>
  void on_every_target(Body body) {
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
      hwy::SetSupportedTargetsForTest(target);
      ASSERT_STREQ(compute_target(), hwy::TargetName(target));
      body(std::string(hwy::TargetName(target)));
    }
  }
};

// Cells without synapses whose levels of the kinds 2..7 are zero, as in the sample network
// (the update passes over such kinds of such cells); here and there a -0 or a subnormal.
void zero_upper_kinds(Network& n, uint32_t seed) {
  AwkwardValues v(seed);
  for (int c = 0; c < N_C; ++c) {
    if (c % 24 >= 16) continue;
    n.SynNum[c] = 0;
    for (int t = 2; t < MNT; ++t) {
      n.NtInp1[c][t] = 0.0f;
      n.NtInp2[c][t] = 0.0f;
    }
    if (v.one_in(5)) (v.one_in(2) ? n.NtInp1 : n.NtInp2)[c][2 + v.below(MNT - 2)] = v.one_in(2) ? -0.0f : 1e-45f;
  }
}

void finite_syn_eq(Network& n) {
  for (auto& row : n.SynEq) {
    for (float& eq : row) eq = std::isfinite(eq) ? eq : 0.5f;
  }
}

// The decay factors as the half-lives give them: finite, positive, floats.
void tame_decay_factors(Params& p) {
  for (int t = 0; t < MNT; ++t) p.HL_PRI[t] = p.HL_TRA[t] = p.HL_SEC[t] = 2 + t;
  hl_factors(p);
}

TEST_F(EveryTarget, AwkwardNetworksGiveTheSameBits) {
  on_every_target([](const std::string& target) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      auto s = std::make_unique<System>();
      fill_awkward(*s, seed);
      expect_same_run(*s, 6, target + ", seed " + std::to_string(seed));
      zero_upper_kinds(s->net, seed);
      expect_same_run(*s, 6, target + ", seed " + std::to_string(seed) + ", kinds 2..7 zero");
      finite_syn_eq(s->net);
      expect_same_run(*s, 6, target + ", seed " + std::to_string(seed) + ", kinds 2..7 zero, SynEq finite");
      tame_decay_factors(s->params);
      expect_same_run(*s, 6, target + ", seed " + std::to_string(seed) + ", kinds 2..7 zero, tame factors");
      auto cat_not_finite = std::make_unique<System>(*s);
      s->net.SynEq[seed % 16][2 + seed % 6] = seed % 2 == 0 ? HUGE_VALF : std::nanf("");
      expect_same_run(*s, 6, target + ", seed " + std::to_string(seed) + ", kinds 2..7 zero, tame factors, SynEq not finite");
      // A zero level of kind 2..7 times an infinite CAT adds a NaN to the catalysis of kind 0 or 1.
      cat_not_finite->params.CAT[2 + seed % 6][seed % 2] = seed % 4 < 2 ? HUGE_VAL : std::nan("");
      expect_same_run(*cat_not_finite, 6, target + ", seed " + std::to_string(seed) + ", kinds 2..7 zero, tame factors, CAT not finite");
    }
  });
}

TEST_F(EveryTarget, BenchmarkNetworksGiveTheSameBitsOverALongRun) {
  on_every_target([](const std::string& target) {
    auto s = std::make_unique<System>();
    bench_networks::build_full(*s);
    expect_same_run(*s, 100, target + ", full network");
    bench_networks::build_sample_like(*s);
    expect_same_run(*s, 100, target + ", sample-like network");
  });
}

TEST_F(EveryTarget, StructureAndParameterChangesBetweenGenerationsGiveTheSameBits) {
  struct Case {
    const char* what;
    Change change;
    bool on_damaged_tables = true;  // the builders expect slot counts within 0..36
  };
  const Case cases[] = {
      {"a slot's kind rewritten in place",
       [](System& s, int g) {
         for (int c = g % 7; c < N_C; c += 7) {
           int& kind = s.net.SynType[c][(c + g) % MAX_SYN];
           // Unsigned: an awkward network holds kinds up to INT_MAX.
           kind = static_cast<int>((static_cast<unsigned>(kind) + 1u + static_cast<unsigned>(g % 3)) % MNT);
         }
       }},
      {"slot counts shrinking and growing",
       [](System& s, int g) {
         for (int c = g % 5; c < N_C; c += 5) {
           const unsigned n = static_cast<unsigned>(s.net.SynNum[c]) + 13u * static_cast<unsigned>(g);
           s.net.SynNum[c] = static_cast<int>(n % (MAX_SYN + 1));
         }
       }},
      {"a kind outside 0..7 and back",
       [](System& s, int g) {
         for (int c = 0; c < N_C; c += 9) s.net.SynType[c][g % MAX_SYN] = g % 2 == 0 ? 9 : -1;
         for (int c = 0; c < N_C; c += 9) s.net.SynType[c][(g + 17) % MAX_SYN] = g % MNT;
       }},
      {"kinds of unused slots rewritten, then the slots used",
       [](System& s, int g) {
         for (int c = g % 3; c < N_C; c += 3) {
           if (g % 2 == 0) {
             s.net.SynNum[c] = 2;
             for (int j = 2; j < MAX_SYN; ++j) s.net.SynType[c][j] = (j + g) % MNT;
           } else {
             s.net.SynNum[c] = MAX_SYN;
           }
         }
       }},
      {"a slot's source rewritten in place: another cell, no cell, and back",
       [](System& s, int g) {
         for (int c = g % 7; c < N_C; c += 7) {
           int& src = s.net.Syn[c][(c + g) % MAX_SYN];
           const int sources[] = {(c + g) % N_C, -1, N_C + g, (c + 3 * g) % N_C};
           src = sources[g % 4];
         }
       }},
      {"sources of unused slots rewritten, then the slots used",
       [](System& s, int g) {
         for (int c = g % 3; c < N_C; c += 3) {
           if (g % 2 == 0) {
             s.net.SynNum[c] = 2;
             for (int j = 2; j < MAX_SYN; ++j) s.net.Syn[c][j] = (c + j + g) % N_C;
           } else {
             s.net.SynNum[c] = MAX_SYN;
           }
         }
       }},
      {"a kind that catalyses nothing, then everything",
       [](System& s, int g) {
         for (double& cat : s.params.CAT[(g / 2) % MNT]) cat = g % 2 == 0 ? 0.0 : 0.03 * g;
       }},
      {"the delivery table edited",
       [](System& s, int g) {
         for (double& column : s.params.REF_PERn[g % MNT]) column *= g % 2 == 0 ? 0.5 : 3.0;
       }},
      {"synapses added by the builders",
       [](System& s, int g) {
         RecordingConsole con;
         read_nei(s.net, con, (3 * g) % N_C, (5 * g + 1) % N_C, g % MNT);
         rnd_nei(s.net, s.gen, con, g % N_C, (g + 4) % N_C, 2, g % MNT, 0, N_C - 1);
       },
       false},
      {"SynEq edited",
       [](System& s, int g) {
         for (int c = g % 4; c < N_C; c += 4) s.net.SynEq[c][(c + g) % MNT] = 0.25f * static_cast<float>(g % 5);
       }},
      {"decay factors edited: negative, zero, back",
       [](System& s, int g) {
         s.params.HL_S[g % MNT] = g % 3 == 0 ? -0.5 : (g % 3 == 1 ? 0.0 : 0.5);
         s.params.HL_P[(g + 1) % MNT] = g % 2 == 0 ? -0.0 : 0.75;
       }},
      {"half-lives edited",
       [](System& s, int g) {
         s.params.HL_PRI[g % MNT] = 2 + g % 9;
         s.params.HL_TRA[(g + 3) % MNT] = 3 + g % 5;
         s.params.HL_SEC[(g + 5) % MNT] = 4 + g % 7;
         hl_factors(s.params);
       }},
      {"growth switched on and off, growth factors edited",
       [](System& s, int g) {
         s.params.ACTIVE[g % MNT][(g + 1) % MNT] ^= 1;
         s.params.FOR[(g + 2) % MNT][g % MNT] *= g % 2 == 0 ? 3.0 : 0.25;
       }},
      {"a snapshot of generation 2 restored at generation 5",
       [](System& s, int g) {
         static thread_local Network snapshot;
         if (g == 2) snapshot = s.net;
         if (g == 5) s.net = snapshot;
       }},
  };
  on_every_target([&](const std::string& target) {
    for (const Case& c : cases) {
      auto full = std::make_unique<System>();
      bench_networks::build_full(*full);
      expect_same_run_with_changes(*full, 12, c.change, target + ", full network, " + c.what);
      auto sample_like = std::make_unique<System>();  // free slots for the builders
      bench_networks::build_sample_like(*sample_like);
      expect_same_run_with_changes(*sample_like, 12, c.change,
                                   target + ", sample-like network, " + c.what);
      if (!c.on_damaged_tables) continue;
      auto awkward = std::make_unique<System>();
      fill_awkward(*awkward, 7);
      expect_same_run_with_changes(*awkward, 12, c.change, target + ", awkward network, " + c.what);
    }
  });
}

// Networks of a few short binary fractions, so that the sums and products are exact for some
// generations and the comparisons meet their edges again and again: energy terms of exactly
// 0.5 at the gate, total inputs equal to the threshold, levels equal to their breakdown, a
// level of 0 under a negative breakdown, states at the refractory columns' edge and at the
// top of the range. A version that decides one of these edges the other way shows here.
void fill_on_edges(System& s, uint32_t seed) {
  std::mt19937 rng(seed);
  auto pick = [&rng](std::initializer_list<double> values) {
    return values.begin()[rng() % values.size()];
  };
  Params& p = s.params;
  // In every other network the energy term is the energy level itself.
  const bool plain_energy = seed % 2 == 1;
  for (int t = 0; t < MNT; ++t) {
    p.HL_P[t] = pick({1.0, 0.5, 0.75, 0.0});
    p.HL_T[t] = pick({0.5, 0.25, 1.0, 0.0});
    p.HL_S[t] = pick({1.0, 0.5, 0.75});
    p.NT_TH[t] = pick({0.5, 0.75, 1.0, 1.5, 2.0, 0.0});
    p.NT_PO[t] = t == 0 && plain_energy ? 1.0 : pick({1.0, 0.5, 0.25, 0.0, -0.5});
    for (int k = 0; k < MNT; ++k) {
      p.FOR[t][k] = pick({1.0, 0.5, 2.0});
      p.CAT[t][k] = rng() % 3 != 0 ? 0.0 : pick({0.5, 1.0, 2.0, -0.5});
      p.ACTIVE[t][k] = static_cast<int>(rng() % 2);
    }
    for (int r = 0; r < R_P_SPAN; ++r) {
      p.REF_PERn[t][r] = t == 0 && plain_energy ? 1.0 : pick({1.0, 0.5, 0.0, 2.0});
      p.REF_PERc[t][r] = t == 0 && plain_energy ? 1.0 : pick({1.0, 0.5, 2.0});
    }
  }
  p.HL_A = pick({1.0, 0.5});
  p.ATP = pick({0.0, 0.25, 0.5});
  p.LAC = pick({0.25, 0.5});
  Network& n = s.net;
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  for (int c = 0; c < N_C; ++c) {
    n.Type[c] = static_cast<int>(rng() % MNT);
    n.State[c] = static_cast<int32_t>(pick({0, 0, 1, 5, 13, 14, 15, kMax, kMax - 1}));
    n.LastTir[c] = static_cast<int32_t>(rng() % 20);
    n.SynNum[c] = static_cast<int>(rng() % (MAX_SYN + 1));
    n.AuxInp[c] = static_cast<float>(pick({0.0, 0.25, 0.5, 1.0, -0.25}));
    for (int t = 0; t < MNT; ++t) {
      n.NtInp1[c][t] = static_cast<float>(pick({0.0, 0.125, 0.25, 0.5, 1.0, -0.25}));
      n.NtInp2[c][t] = static_cast<float>(pick({0.0, 0.25, 0.5, 1.0, 2.0}));
      n.SynEq[c][t] = static_cast<float>(pick({1.0, 1.0, 0.5, 2.0, 0.0}));
    }
    for (int j = 0; j < MAX_SYN; ++j) {
      n.SynType[c][j] = static_cast<int>(rng() % MNT);
      n.Syn[c][j] = rng() % 10 == 0 ? -1 : static_cast<int>(rng() % N_C);
      n.SynWei[c][j] = static_cast<float>(pick({0.0, 0.5, 1.0, 2.0, -1.0}));
      n.SyNt1[c][j] = static_cast<float>(pick({0.0, 0.5, 1.0, 2.0}));
      n.SyNt2[c][j] = static_cast<float>(pick({0.0, 0.5, 1.0, 2.0}));
    }
  }
}

TEST_F(EveryTarget, NetworksOnTheEdgesGiveTheSameBits) {
  // The fixture must reach the gate's edge: cells whose energy term is exactly 0.5 when the
  // first generation forms it (in the networks where it is the energy level plus ATP).
  int at_the_gate = 0;
  for (uint32_t seed = 1; seed <= 40; seed += 2) {
    auto s = std::make_unique<System>();
    fill_on_edges(*s, seed);
    for (int c = 0; c < N_C; ++c) at_the_gate += static_cast<double>(s->net.NtInp1[c][0]) + s->params.ATP == 0.5;
  }
  ASSERT_GT(at_the_gate, 100);
  on_every_target([](const std::string& target) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      auto s = std::make_unique<System>();
      fill_on_edges(*s, seed);
      expect_same_run(*s, 8, target + ", network on the edges, seed " + std::to_string(seed));
    }
  });
}

// A cell's normalised level of 0 in one kind leaves only the synapses of that kind able to
// grow (their own level stands in for it); with zeros in two kinds none can. Here every cell's
// synapses are of one kind k and its SynEq of k (and, in every other cell, of one more kind)
// is 0, so that growth both happens and is ruled out.
TEST_F(EveryTarget, GrowthWhereNormalisedLevelsOfACellAreZero) {
  on_every_target([](const std::string& target) {
    auto s = std::make_unique<System>();
    Params& p = s->params;
    tame_decay_factors(p);
    for (int t = 0; t < MNT; ++t) {
      p.NT_TH[t] = 1e9;  // no cell fires
      for (int k = 0; k < MNT; ++k) {
        p.FOR[t][k] = 1.5;
        p.CAT[t][k] = 0.0;
        p.ACTIVE[t][k] = 1;
      }
    }
    Network& n = s->net;
    for (int c = 0; c < N_C; ++c) {
      const int k = c % MNT;
      n.Type[c] = (c / MNT) % MNT;
      n.State[c] = 5;
      n.SynNum[c] = 4 + c % 33;
      for (int t = 0; t < MNT; ++t) {
        const bool zero = t == k || (c % 2 == 1 && t == (k + 3) % MNT);
        n.NtInp1[c][t] = 3.0f;
        n.NtInp2[c][t] = 3.0f;
        n.SynEq[c][t] = zero ? 0.0f : 1.0f;
      }
      for (int j = 0; j < MAX_SYN; ++j) {
        n.SynType[c][j] = k;
        n.Syn[c][j] = (c + j) % N_C;
        n.SynWei[c][j] = 0.0f;  // delivers nothing
        n.SyNt1[c][j] = 0.0f;
        n.SyNt2[c][j] = 2.0f + static_cast<float>(j);
      }
    }
    auto plain = std::make_unique<System>(*s);
    compute_reference(plain->params, plain->net);
    int grown_in_one_zero = 0, grown_in_two_zeros = 0;
    for (int c = 0; c < N_C; ++c) {
      for (int j = 0; j < MAX_SYN; ++j) {
        if (plain->net.SynWei[c][j] != 0.0f) ++(c % 2 == 0 ? grown_in_one_zero : grown_in_two_zeros);
      }
    }
    ASSERT_GT(grown_in_one_zero, 0) << "the fixture must grow synapses";
    ASSERT_EQ(grown_in_two_zeros, 0);
    expect_same_run(*s, 4, target + ", normalised levels at zero");
  });
}

// Growth decided at its very edge: each weight sits a few steps of a float below, at or
// above the logarithm that the plain version grows it to, on networks whose growth factors
// (FOR) spread over 2^-m .. 2^m in size and whose normalised levels spread over their whole
// tame range for that m, up to its ends (2^-(95 - m) .. 2^(95 - m), signs mixed), with some
// cells and some tables just outside it. A bound of the growth product that is too small, of
// the wrong kind or for the wrong cells shows here as a weight that one version grows and
// the other does not.
TEST_F(EveryTarget, GrowthAtTheEdgeOfTheWeight) {
  struct Case {
    const char* what;
    int m;
    double for_outside;  // one FOR of this size: 0 keeps every table tame
  };
  const Case cases[] = {{"growth factors within 2^-47 .. 2^47", 47, 0.0},
                        {"growth factors within 2^-1 .. 2^1", 1, 0.0},
                        {"one growth factor of 2^94.5", 47, 0x1p94 * 1.4142}};
  on_every_target([&](const std::string& target) {
    for (const Case& k : cases) {
      for (uint32_t seed = 1; seed <= 3; ++seed) {
        std::mt19937 rng(seed);
        auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        auto sign = [&] { return rng() % 2 == 0 ? 1.0 : -1.0; };
        auto s = std::make_unique<System>();
        Params& p = s->params;
        tame_decay_factors(p);
        for (int t = 0; t < MNT; ++t) {
          p.NT_TH[t] = 1e30;  // no cell fires, so no slot delivers
          for (int q = 0; q < MNT; ++q) {
            const double ends[] = {std::ldexp(1.0, k.m), std::ldexp(1.0, -k.m), 0.0};
            const double size = rng() % 8 == 0 ? ends[rng() % 3] : std::exp2(uniform(-k.m, k.m));
            p.FOR[t][q] = sign() * size;
            p.CAT[t][q] = 0.0;
            p.ACTIVE[t][q] = rng() % 6 == 0 ? 0 : 1;
          }
        }
        if (k.for_outside != 0.0) p.FOR[seed % MNT][(seed + 3) % MNT] = k.for_outside;
        Network& n = s->net;
        for (int c = 0; c < N_C; ++c) {
          n.Type[c] = c % MNT;
          n.State[c] = 5;
          n.SynNum[c] = MAX_SYN;
          // Levels near the ends of the tame range, all over it, or some just outside it.
          const double tame = 95.0 - k.m;
          const double spread = c % 3 == 0 ? tame + 0.5 : (c % 3 == 1 ? 20.0 : tame + 2.0);
          for (int t = 0; t < MNT; ++t) {
            n.NtInp1[c][t] = 0.0f;
            n.NtInp2[c][t] = static_cast<float>(std::exp2(uniform(-spread, spread)));
            n.SynEq[c][t] = static_cast<float>(sign() * uniform(0.5, 2.0));
          }
          // Here and there one normalised level of 0: only the synapses of that kind may grow.
          if (c % 5 == 4) n.SynEq[c][c % MNT] = 0.0f;
          for (int j = 0; j < MAX_SYN; ++j) {
            n.SynType[c][j] = static_cast<int>(rng() % MNT);
            n.Syn[c][j] = static_cast<int>(rng() % N_C);
            n.SyNt1[c][j] = 0.0f;
            n.SyNt2[c][j] = static_cast<float>(std::exp2(uniform(-30.0, 30.0)));
            n.SynWei[c][j] = -std::numeric_limits<float>::max();
          }
        }
        // The weights that the plain version grows to, then weights around them.
        auto grown = std::make_unique<System>(*s);
        compute_reference(grown->params, grown->net);
        int near_edge = 0;
        for (int c = 0; c < N_C; ++c) {
          for (int j = 0; j < MAX_SYN; ++j) {
            float& w = n.SynWei[c][j];
            const float edge = grown->net.SynWei[c][j];
            if (edge == w || !std::isfinite(edge)) {
              w = static_cast<float>(uniform(-5.0, 50.0));
              continue;
            }
            ++near_edge;
            w = edge;
            for (int step = 0; step < (c + j) % 3; ++step) w = std::nextafter(w, (c + j) % 2 == 0 ? -HUGE_VALF : HUGE_VALF);
          }
        }
        ASSERT_GT(near_edge, 300) << "the fixture must grow synapses";
        expect_same_run(*s, 2, target + ", " + k.what + ", seed " + std::to_string(seed));
      }
    }
  });
}

// Work kept from call to call must belong to the network at hand: two networks of different
// structure run in turn on one thread.
TEST_F(EveryTarget, TwoNetworksInTurnGiveTheSameBits) {
  on_every_target([](const std::string& target) {
    auto a = std::make_unique<System>(), b = std::make_unique<System>();
    bench_networks::build_full(*a);
    bench_networks::build_sample_like(*b);
    b->params = a->params;  // same half-lives: only the structure tells them apart
    auto plain_a = std::make_unique<System>(*a), plain_b = std::make_unique<System>(*b);
    for (int g = 1; g <= 20; ++g) {
      compute(a->params, a->net);
      compute(b->params, b->net);
      compute_reference(plain_a->params, plain_a->net);
      compute_reference(plain_b->params, plain_b->net);
      ASSERT_EQ(difference(a->net, plain_a->net), "") << target << ", first network, generation " << g;
      ASSERT_EQ(difference(b->net, plain_b->net), "") << target << ", second network, generation " << g;
    }
  });
}

}  // namespace
}  // namespace frognet
