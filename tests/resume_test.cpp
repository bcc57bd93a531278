// Going on from a state dump and from a snapshot: what is read back is what was written,
// damaged tables included, and what is not a dump or snapshot of this build is refused with
// the state untouched.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "ui/driver.h"
#include "io/resume.h"
#include "ui/snapshot.h"
#include "ui/start_without_dialogs.h"
#include "io/state_dump.h"
#include "support/batch_run.h"
#include "support/test_screen.h"
#include "support/refusals.h"

namespace frognet {
namespace {

using testing::TestScreen;

// The sample network after `gens` generations.
std::unique_ptr<System> sample_system(TestScreen& t, int gens) {
  auto s = std::make_unique<System>();
  TextReader struc(testing::read_file(testing::sample("struc01.zub")));
  TextReader param(testing::read_file(testing::sample("param01.zub")));
  start_without_dialogs(t.screen, *s, "s", struc, "p", param, std::nullopt, LoadSinks{});
  run(t.screen, *s, gens);
  return s;
}

TEST(Resume, DumpReadsBackToTheSameDumpWithDamagedTablesAndNonFiniteValues) {
  TestScreen t;
  auto s = sample_system(t, 120);
  struct Damage {
    const char* what;
    void (*apply)(System&);
  };
  const Damage damages[] = {
      {"none", [](System&) {}},
      {"SynNum above 36", [](System& x) { x.net.SynNum[3] = 40; }},
      {"negative SynNum", [](System& x) { x.net.SynNum[4] = -2; }},
      {"type outside 0-7", [](System& x) { x.net.Type[5] = 9; x.net.SynType[6][0] = -3; }},
      {"source outside 0-99", [](System& x) { x.net.Syn[7][0] = 250; }},
      {"non-finite levels", [](System& x) {
         x.net.NtInp1[8][2] = std::numeric_limits<float>::infinity();
         x.net.SyNt2[9][0] = std::nanf("");
         x.params.LAC = -std::numeric_limits<double>::infinity();
       }},
      {"Gen past 2^31", [](System& x) { x.Gen = (int64_t{1} << 31) + 5; }},
      // A heading other than n, e, s, w is refused on resume; the display letter is kept.
      {"a control character as the display letter", [](System& x) { x.disp.DispUp = '\x1f'; }},
      {"NUL as the display letter", [](System& x) { x.disp.DispUp = '\0'; }},
      {"a quote as the display letter", [](System& x) { x.disp.DispUp = '"'; }},
      {"a backslash as the display letter", [](System& x) { x.disp.DispUp = '\\'; }},
      {"negative zeros", [](System& x) {
         x.net.AuxInp[0] = -0.0f;
         x.net.SynWei[1][0] = -0.0f;
         x.world.Left = -0.0;
         x.params.CAT[2][3] = -0.0;
       }},
  };
  for (const Damage& d : damages) {
    auto damaged = std::make_unique<System>(*s);
    d.apply(*damaged);
    const std::string dump = dump_state(*damaged);
    auto back = std::make_unique<System>();
    std::string error;
    ASSERT_EQ(testing::dump_refusal(dump, *back), "") << d.what;
    EXPECT_EQ(dump_state(*back), dump) << d.what;
  }
}

TEST(Resume, RebuildsWhatTheDumpLeavesOutAsAfterAReset) {
  TestScreen t;
  auto s = sample_system(t, 300);
  auto back = std::make_unique<System>();
  std::string error;
  ASSERT_EQ(testing::dump_refusal(dump_state(*s), *back), "");
  // The model's hidden tables come back as they were: NeiSta from the synapses, the unused
  // slots as the reset left them.
  EXPECT_EQ(std::memcmp(back->net.NeiSta, s->net.NeiSta, sizeof s->net.NeiSta), 0);
  for (int c = 0; c < N_C; ++c)
    for (int k = s->net.SynNum[c]; k < MAX_SYN; ++k) {
      EXPECT_EQ(back->net.Syn[c][k], s->net.Syn[c][k]);
      EXPECT_EQ(back->net.SynWei[c][k], s->net.SynWei[c][k]);
    }
  // Both go on alike.
  TestScreen t2;
  draw_resumed_screen(t2.screen, *back);
  run(t.screen, *s, 500);
  run(t2.screen, *back, 500);
  EXPECT_EQ(dump_state(*back), dump_state(*s));
}

// The NaNs of the cell update carry the sign bit (the processor's default NaN); a NaN that
// came back positive would print as "nan" where the run went on showing "-nan".
TEST(Resume, NaNsKeepTheirSign) {
  TestScreen t;
  auto s = sample_system(t, 10);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  s->net.NtInp1[3][0] = -nan;
  s->net.SynWei[36][0] = nan;
  s->params.LAC = -std::numeric_limits<double>::quiet_NaN();
  auto back = std::make_unique<System>();
  std::string error;
  ASSERT_EQ(testing::dump_refusal(dump_state(*s), *back), "");
  EXPECT_TRUE(std::isnan(back->net.NtInp1[3][0]) && std::signbit(back->net.NtInp1[3][0]));
  EXPECT_TRUE(std::isnan(back->net.SynWei[36][0]) && !std::signbit(back->net.SynWei[36][0]));
  EXPECT_TRUE(std::isnan(back->params.LAC) && std::signbit(back->params.LAC));
  EXPECT_EQ(std::memcmp(&back->net.NtInp1[3][0], &s->net.NtInp1[3][0], sizeof(float)), 0);
}

// A reset rebuilds the world from the map's characters: after a resume it restores the
// squares the frog used up and draws the random squares anew, as without the resume.
TEST(Resume, AWarmResetAfterAResumeRebuildsTheWorldFromTheMap) {
  TestScreen t;
  auto s = sample_system(t, 3000);
  const std::string dump = dump_state(*s);
  for (int seed : {DEFAULT_SEED, 4000}) {
    auto went_on = std::make_unique<System>(*s);
    auto back = std::make_unique<System>();
    std::string error;
    ASSERT_EQ(testing::dump_refusal(dump, *back), "");
    reset_with_seed(*went_on, seed);
    reset_with_seed(*back, seed);
    EXPECT_EQ(dump_state(*back), dump_state(*went_on)) << seed;
  }
  // The squares at the time of the dump are not the map: the frog has used some up.
  auto fresh = std::make_unique<System>(*s);
  reset_with_seed(*fresh, DEFAULT_SEED);
  EXPECT_NE(std::memcmp(fresh->world.World, s->world.World, sizeof s->world.World), 0);
  // A map character that none stands for becomes a wall in the dump, as in the map.
  auto odd = std::make_unique<System>(*s);
  odd->world.world_model[5][5] = '@';
  odd->world.world_model[6][6] = 0;
  auto back = std::make_unique<System>();
  std::string error;
  ASSERT_EQ(testing::dump_refusal(dump_state(*odd), *back), "");
  EXPECT_EQ(back->world.world_model[5][5], '#');
  EXPECT_EQ(back->world.world_model[6][6], '#');
}

// A dump written before the map's characters were in it still resumes: the squares then
// stand for the map.
TEST(Resume, ADumpWithoutTheMapTakesTheSquaresForIt) {
  TestScreen t;
  auto s = sample_system(t, 50);
  std::string dump = dump_state(*s);
  const size_t from = dump.find(",\"WorldModel\":");
  ASSERT_NE(from, std::string::npos);
  dump.erase(from, dump.find(']', from) + 1 - from);
  auto back = std::make_unique<System>();
  std::string error;
  ASSERT_EQ(testing::dump_refusal(dump, *back), "");
  for (int y = 0; y < WO_SZ_Y; ++y)
    for (int x = 0; x < WO_SZ_X; ++x)
      EXPECT_EQ(back->world.world_model[y][x], '0' + s->world.World[y][x]) << x << " " << y;
}

TEST(Resume, BadDumpsAreRefusedNamingTheFieldAndChangeNothing) {
  TestScreen t;
  auto s = sample_system(t, 10);
  const std::string good = dump_state(*s);
  struct Case {
    std::string text;
    const char* reason;
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string x = good;
    size_t at = x.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return x.replace(at, from.size(), to);
  };
  auto first_value_of_rndvec = [&](const std::string& v) {
    std::string x = good;
    const size_t at = x.find("\"RndVec\":[") + 10;
    return x.replace(at, x.find(',', at) - at, v);
  };
  const Case cases[] = {
      {"", "not JSON"},
      {"[1,2]", "Gen is missing"},
      // Numbers beyond a double are refused by the parser itself: the dump is no JSON a
      // program can read, not a reason to stop.
      {replaced("\"Gen\":10", "\"Gen\":1e999"), "not JSON"},
      {replaced("\"ATP\":", "\"ATP\":-" + std::string(400, '9') + ",\"x\":"), "not JSON"},
      {replaced("\"Gen\":10", "\"Gen\":1.5"), "Gen is not a whole number"},
      {replaced("\"SEED\":345", "\"SEED\":99999999999"), "SEED is out of range"},
      {replaced("\"Direc\":\"", "\"Direc\":\"xx"), "Direc is not a single character"},
      // One character, but beyond ASCII: the rule is named, not the length.
      {replaced("\"DispUp\":\"M\"", "\"DispUp\":\"\xc3\xa9\""),
       "DispUp holds \"\xc3\xa9\", which is no ASCII character: DispUp is one of the ASCII "
       "characters (codes 0 to 127)"},
      {replaced("\"Direc\":\"n\"", "\"Direc\":\"\\u00e9\""), "Direc holds \"\xc3\xa9\", which is no ASCII"},
      {replaced("\"DispUp\":\"M\"", "\"DispUp\":\"\""), "DispUp is not a single character"},
      {replaced("\"Direc\":\"n\"", "\"Direc\":\"x\""), "Direc is not one of n, e, s, w"},
      {replaced("\"TimePos\"", "\"TimePoz\""), "TimePos is missing"},
      {replaced("\"RndVec\":[", "\"RndVec\":[1,"), "RndVec is not a list of 8 values"},
      {replaced("\"AuxInp\":", "\"AuxInp\":\"lots\",\"x\":"), "cells[0].AuxInp is not a number"},
      {replaced("\"AuxInp\":", "\"AuxInp\":1e300,\"x\":"), "cells[0].AuxInp is too large for a float"},
      // Past the largest float by half a unit of its last place: it would round to infinity.
      {replaced("\"AuxInp\":", "\"AuxInp\":3.4028236e38,\"x\":"), "cells[0].AuxInp is too large for a float"},
      {replaced("\"WorldModel\":[\"", "\"WorldModel\":[\"@"), "WorldModel[0] is not a row of 20 map characters"},
      {replaced("\"WorldModel\":[\"#", "\"WorldModel\":[\"@"), "WorldModel[0] holds \"@\", which is no map character"},
      // The agent never leaves the map; the retina and the motor step add to its place.
      {replaced("\"Pox\":", "\"Pox\":2147483647,\"x\":"), "Pox is outside the map (0-19)"},
      {replaced("\"Poy\":", "\"Poy\":-1,\"x\":"), "Poy is outside the map (0-19)"},
      // The generator's next slot is written through: the same rule as a snapshot's.
      {first_value_of_rndvec("8"), "RndVec[0] is outside 0-7"},
      {first_value_of_rndvec("-1"), "RndVec[0] is outside 0-7"},
  };
  for (const Case& c : cases) {
    auto target = std::make_unique<System>(*s);
    std::string error;
    error = testing::dump_refusal(c.text, *target);
    EXPECT_FALSE(error.empty()) << c.reason;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(dump_state(*target), good) << c.reason;
  }
}

TEST(Snapshot, RoundTripAndRefusals) {
  TestScreen t;
  auto s = sample_system(t, 200);
  const std::string bytes = encode_snapshot(*s, t.screen.contents());
  EXPECT_EQ(snapshot_generation(bytes), 200);
  auto back = std::make_unique<System>();
  Screen::Contents c;
  std::string error;
  ASSERT_EQ(testing::snapshot_refusal(bytes, back.get(), &c), "");
  // Besides what the dump shows, the tables it leaves out come back too.
  EXPECT_EQ(dump_state(*back), dump_state(*s));
  EXPECT_EQ(std::memcmp(back->net.NeiSta, s->net.NeiSta, sizeof s->net.NeiSta), 0);
  EXPECT_EQ(std::memcmp(back->world.world_model, s->world.world_model, sizeof s->world.world_model), 0);
  EXPECT_EQ(std::memcmp(back->disp.eeg, s->disp.eeg, sizeof s->disp.eeg), 0);
  EXPECT_EQ(back->disp.eeg_ready, s->disp.eeg_ready);
  EXPECT_EQ(c.fb.px, t.screen.framebuffer().px);

  std::string other = bytes;
  const std::string id = snapshot_build_identity();
  other.replace(other.find(id), 7, "frogmet");
  for (const std::string& bad : {other, bytes.substr(0, bytes.size() - 1), bytes + "x",
                                 std::string("frognet snapshot\n"), std::string()}) {
    auto target = std::make_unique<System>();
    target->Gen = 77;
    error = testing::snapshot_refusal(bad, target.get(), &c);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(target->Gen, 77);
  }
  EXPECT_EQ(snapshot_generation(other), -1);
}

}  // namespace
}  // namespace frognet
