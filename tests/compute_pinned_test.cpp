// Pins every bit of the cell update: a hash of all the state it writes after many generations
// of the benchmark networks, taken from the plain step-by-step version of compute. Both
// versions must reproduce it exactly. The hashes also depend on the networks built in
// bench/bench_networks.h and on the C library's log and pow, so a change there changes them.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "bench/bench_networks.h"
#include "model/compute.h"
#include "support/cell_updates.h"

namespace frognet {
namespace {

class Fnv1a {
 public:
  template <typename T>
  void add(const T& object) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&object);
    for (size_t i = 0; i < sizeof(T); ++i) hash_ = (hash_ ^ bytes[i]) * 0x100000001b3ull;
  }
  uint64_t value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ull;
};

uint64_t hash_after(const testing::CellUpdate& update, void (*build)(System&), int generations) {
  auto s = std::make_unique<System>();
  build(*s);
  for (int g = 0; g < generations; ++g) update.run(s->params, s->net);
  const Network& n = s->net;
  Fnv1a h;
  h.add(n.State);
  h.add(n.LastTir);
  h.add(n.AuxInp);
  h.add(n.NtInp1);
  h.add(n.NtInp2);
  h.add(n.SynWei);
  h.add(n.SyNt1);
  h.add(n.SyNt2);
  return h.value();
}

struct Pinned {
  const char* name;
  void (*build)(System&);
  int generations;
  uint64_t hash;
};

class ComputePinned : public ::testing::TestWithParam<testing::CellUpdate> {};

TEST_P(ComputePinned, EveryBitOfTheBenchmarkNetworksAfterManyGenerations) {
  const Pinned cases[] = {
      {"sample-like, 50", bench_networks::build_sample_like, 50, 0x35096d0f40841e55},
      {"sample-like, 2000", bench_networks::build_sample_like, 2000, 0x476df667ead7f526},
      {"full, 50", bench_networks::build_full, 50, 0xc41adcc4bb440706},
      {"full, 2000", bench_networks::build_full, 2000, 0xca99676cc39d9dbf},
  };
  for (const Pinned& k : cases) {
    const uint64_t h = hash_after(GetParam(), k.build, k.generations);
    EXPECT_EQ(h, k.hash) << k.name << ": 0x" << std::hex << h;
  }
}

INSTANTIATE_TEST_SUITE_P(BothCellUpdates, ComputePinned, ::testing::ValuesIn(testing::CELL_UPDATES),
                         testing::cell_update_name);

}  // namespace
}  // namespace frognet
