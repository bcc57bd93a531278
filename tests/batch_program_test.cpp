// The whole program driven through frognet-batch: key menu, runs, outputs, errors.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/screen.h"
#include "ui/text_lines.h"
#include "support/batch_run.h"
#include "support/json.h"
#include "support/png_read.h"
#include "support/test_screen.h"

namespace frognet {
namespace {

using testing::BatchResult;
using nlohmann::json;
using testing::run_batch;

// A small network: cells 0-9 on a ring, a map with walls round a field.
const char* kStruc =
    "a test network\n"
    ">Eeg0---------\n0 9\n"
    ">Type---------\n0 9 2\n"
    ">loc_nei------\n0 9 2 -1 1 0 0\n"
    ">World--------\n"
    "####################\n####################\n##................##\n"
    "##................##\n##................##\n##................##\n"
    "##................##\n##................##\n##.......*........##\n"
    "##................##\n##................##\n##................##\n"
    "##................##\n##................##\n##................##\n"
    "##................##\n##................##\n##................##\n"
    "####################\n####################\n"
    ">end.---------\n";

const char* kParam =
    ">HL_PRI-------\n 3 3 3 3 3 3 3 3\n"
    ">NT_TH--------\n 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5\n"
    ">NT_PO--------\n 1 1 1 1 1 1 1 1\n"
    ">ATP----------\n 0.3\n"
    ">LAC----------\n 0.2\n"
    ">REF_PERn-----\n"
    " 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
    " 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
    " 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
    " 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n"
    ">REF_PERc-----\n"
    " 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\n 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n"
    ">end.---------\n";

class BatchProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    testing::write_file(dir_ + "/s.zub", kStruc);
    testing::write_file(dir_ + "/p.zub", kParam);
  }
  BatchResult keys(const std::string& script, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--struc", "s.zub", "--param", "p.zub", "--keys", script,
                                     "--state", "s.json", "--screenshot", "s.png"};
    args.insert(args.end(), extra.begin(), extra.end());
    return run_batch(args, dir_);
  }
  json state(const std::string& name = "s.json") {
    json j;
    std::string error;
    EXPECT_TRUE(testing::parse_json(testing::read_file(dir_ + "/" + name), &j, &error)) << error;
    return j;
  }
  long long gen_after(const std::string& script) {
    BatchResult r = keys(script);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return state()["Gen"].get<long long>();
  }
  std::string dir_;
};

// The top text row of a screenshot against the same row drawn by the screen layer.
void expect_menu_line(const std::string& png, char DispUp) {
  testing::Picture pic;
  ASSERT_TRUE(testing::read_png(png, &pic)) << png;
  ASSERT_EQ(pic.width, 640);
  ASSERT_EQ(pic.height, 480);
  testing::TestScreen ref;
  menu_line(ref.screen, DispUp);
  int differing = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 640; ++x)
      if (pic.at(x, y) != palette_rgb(ref.screen.read_pixel(x, y))) ++differing;
  EXPECT_EQ(differing, 0) << "menu line for DispUp " << DispUp;
}

TEST_F(BatchProgram, MenuLineShownAsDrawnForEachUpperDisplay) {
  for (auto [script, disp] : {std::pair<const char*, char>{"", 'M'}, {"b", 'B'}, {"f", 'F'},
                              {"a", 'A'}, {"c", 'C'}, {"p", 'P'}, {"pm", 'M'},
                              {"bh", 'B'},  // the NT bars have no editor: "h" does nothing
                              {"fFACPM", 'F'}}) {  // upper-case letters select nothing
    BatchResult r = keys(script);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    expect_menu_line(dir_ + "/s.png", disp);
    EXPECT_EQ(state()["DispUp"].get<std::string>(), std::string(1, disp)) << script;
  }
}

TEST_F(BatchProgram, RunKeysRunTheirGenerations) {
  struct Case {
    const char* script;
    long long gen;
  } cases[] = {
      {"0", 1},               // one generation
      {"1{wait}", 10},        // ten
      {"1", 1},               // the script used up at the first key poll ends the session
      {"2{wait}", 250},       // a whole run, no key pressed
      {"0{wait}0{wait}0{wait}0{wait}", 4},  // runs add up
      {"0000", 2},            // typed ahead: each second key ends the run of the first
      {"2x", 1},              // a key already waiting: one generation, the key consumed
      {"2{wait 4}x", 5},      // a key pressed during the fifth generation ends the run there
      {"3{wait 99}x", 100},   // "until a key"
      {"2{right}", 1},        // an extended key ends a run as a whole
      {"M A B{ret}0", 1},     // upper-case letters other than B do nothing; B waits for a key
  };
  for (const Case& c : cases) EXPECT_EQ(gen_after(c.script), c.gen) << c.script;
}

TEST_F(BatchProgram, KeyThatEndsARunIsNotAMenuCommand) {
  // "b" ends the run and is consumed: the upper display stays the parameter table.
  BatchResult r = keys("2b");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(state()["DispUp"].get<std::string>(), "M");
  EXPECT_EQ(state()["Gen"].get<long long>(), 1);
}

TEST_F(BatchProgram, WarmResetPaths) {
  struct Case {
    const char* script;
    long long seed, gen, pause;
  } cases[] = {
      // With STI 0 the run never calls the motor step, so only the default reset's own
      // call (which counts as the first of the restarted wait) moves the pause count.
      {"0{wait}r{ret}", 345, 0, 99},        // default seed; the motor pause starts again
      {"0{wait}r 77{ret}", 77, 0, 100},     // typed seed; the pause is left as it was
      {"0{wait}r -5{ret}", 345, 1, 100},    // a negative seed is refused: nothing reset
      {"0{wait}r 40000{ret}", 345, 1, 100}, // so is one beyond 16 bits
      {"0{wait}rq", 345, 1, 100},           // any other key: nothing reset
      {"0{wait}r x{ret}", 0, 0, 100},       // a seed that is no number reads as 0
  };
  for (const Case& c : cases) {
    BatchResult r = keys(c.script);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    json j = state();
    EXPECT_EQ(j["SEED"].get<long long>(), c.seed) << c.script;
    EXPECT_EQ(j["Gen"].get<long long>(), c.gen) << c.script;
    EXPECT_EQ(j["pause"].get<long long>(), c.pause) << c.script;
  }
}

TEST_F(BatchProgram, PlotKeysDrawAndReturnToTheMenu) {
  // "n" draws the two matrices and returns at once; the world is not redrawn over them.
  ASSERT_EQ(keys("n").exit_code, 0);
  testing::Picture pic;
  ASSERT_TRUE(testing::read_png(dir_ + "/s.png", &pic));
  // Cell 0 listens to cells 9 and 1: blocks at (0, 194 + 2 * 9) and (0, 196) in the type
  // matrix (type 2, colour 15 by default) and in the weight matrix (weight 1: ramp entry 15).
  EXPECT_EQ(pic.at(0, 194 + 18), palette_rgb(15));
  EXPECT_EQ(pic.at(0, 196), palette_rgb(15));
  EXPECT_EQ(pic.at(200, 196), palette_rgb(15));
  EXPECT_EQ(pic.at(0, 194), palette_rgb(0));
  // "w" browses until a character key; then the map is drawn again and the menu is back.
  BatchResult r = keys("w{right}{down}{left}xb");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(state()["DispUp"].get<std::string>(), "B");
  expect_menu_line(dir_ + "/s.png", 'B');
  ASSERT_TRUE(testing::read_png(dir_ + "/s.png", &pic));
  EXPECT_EQ(pic.at(504 + 8 * 7, 194 + 8 * 6), palette_rgb(14));  // the yellow square (9, 8)
}

TEST_F(BatchProgram, EscEndsTheProgramAndTheOutputsAreWritten) {
  BatchResult r = keys("0{wait}0{wait}{esc}0000");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(state()["Gen"].get<long long>(), 2);
}

TEST_F(BatchProgram, ShotAndStateItemsSaveAtTheirPlaceInTheScript) {
  BatchResult r = keys("0{wait}{state one.json}0{wait}{shot mid.png}0{wait}");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(state("one.json")["Gen"].get<long long>(), 1);
  EXPECT_EQ(state()["Gen"].get<long long>(), 3);
  testing::Picture pic;
  EXPECT_TRUE(testing::read_png(dir_ + "/mid.png", &pic));
}

TEST_F(BatchProgram, GenerationsRunWithTheirDrawingAndSummary) {
  BatchResult r = run_batch({"--struc", "s.zub", "--param", "p.zub", "--generations", "300",
                             "--state", "s.json", "--eeg", "eeg.csv", "--spikes", "sp.csv",
                             "--agent", "ag.csv"},
                            dir_);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json j = state();
  EXPECT_EQ(j["Gen"].get<long long>(), 300);
  EXPECT_EQ(j["TimePos"].get<long long>(), 49);  // 300 columns: one sweep of 250 and 50 more
  EXPECT_NE(r.out.find("300 generations"), std::string::npos) << r.out;
  std::string eeg = testing::read_file(dir_ + "/eeg.csv");
  EXPECT_EQ(eeg.rfind("gen,eeg0,eeg1,eeg2,eeg3\n", 0), 0u);
  EXPECT_EQ(std::count(eeg.begin(), eeg.end(), '\n'), 301);
  EXPECT_EQ(testing::read_file(dir_ + "/sp.csv").rfind("gen,cell\n", 0), 0u);
  std::string agent = testing::read_file(dir_ + "/ag.csv");
  EXPECT_EQ(agent.rfind("gen,x,y,heading,status\n1,9,9,n,0\n", 0), 0u) << agent.substr(0, 80);
}

TEST_F(BatchProgram, SameFilesAndSeedGiveTheSameDump) {
  std::vector<std::string> args = {"--struc", "s.zub", "--param", "p.zub", "--generations",
                                   "500", "--seed", "77", "--state", "a.json"};
  ASSERT_EQ(run_batch(args, dir_).exit_code, 0);
  args.back() = "b.json";
  ASSERT_EQ(run_batch(args, dir_).exit_code, 0);
  std::string a = testing::read_file(dir_ + "/a.json");
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, testing::read_file(dir_ + "/b.json"));
  EXPECT_EQ(state("a.json")["SEED"].get<long long>(), 77);
}

TEST_F(BatchProgram, DumpReadsBackWithEveryField) {
  ASSERT_EQ(keys("1").exit_code, 0);
  json j = state();
  for (const char* k : {"Gen", "SEED", "RndVec", "Pox", "Poy", "Direc", "Left", "Move",
                        "Right", "pause", "TimePos", "World", "WorldModel", "cells", "params",
                        "SCR", "DispUp", "EegB", "EegE", "PLEAb", "PLEAe", "PAINb", "PAINe",
                        "GREY", "NtCol"})
    EXPECT_TRUE(j.contains(k)) << k;
  EXPECT_EQ(j["RndVec"].size(), 8u);
  ASSERT_EQ(j["World"].size(), 20u);
  EXPECT_EQ(j["World"][8].get<std::string>(), "00111111131111111100");
  ASSERT_EQ(j["cells"].size(), 100u);
  json& cell0 = j["cells"][0];
  EXPECT_EQ(cell0["Type"].get<long long>(), 2);
  ASSERT_EQ(cell0["syn"].size(), 2u);
  EXPECT_EQ(cell0["syn"][0]["src"].get<long long>(), 9);
  EXPECT_EQ(cell0["syn"][1]["src"].get<long long>(), 1);
  EXPECT_EQ(cell0["NtInp1"].size(), 8u);
  for (const char* k : {"HL_PRI", "HL_TRA", "HL_SEC", "HL_AUX", "HL_P", "HL_T", "HL_S", "HL_A",
                        "NT_TH", "NT_PO", "FOR", "ACTIVE", "CAT", "ATP", "LAC", "STI",
                        "MOTOR_TH", "REF_PERn", "REF_PERc"})
    EXPECT_TRUE(j["params"].contains(k)) << k;
  // 17 significant digits give back the very double.
  EXPECT_EQ(j["params"]["HL_P"][0].get<double>(), 0.7937002182006836);
  EXPECT_EQ(j["params"]["ATP"].get<double>(), 0.3);
}

TEST_F(BatchProgram, BadArgumentsAndScriptsAreRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"--struc", "s.zub"}, "--struc and --param go together"},
      {{"--bogus"}, "unknown argument"},
      {{"--struc", "s.zub", "--param", "p.zub", "--generations", "-3"}, "--generations"},
      {{"--struc", "s.zub", "--param", "p.zub", "--generations", "12x"}, "--generations"},
      {{"--struc", "s.zub", "--param", "p.zub", "--seed", "-1"}, "--seed"},
      {{"--struc", "missing.zub", "--param", "p.zub"}, "missing.zub"},
      {{"--struc", "s.zub", "--param", "p.zub", "--keys", "0{nosuchkey}"}, "key script"},
      {{"--struc", "s.zub", "--param", "p.zub", "--keys", "0{wait"}, "key script"},
      {{"--struc", "s.zub", "--param", "p.zub", "--keys-file", "nofile"}, "nofile"},
      {{"--struc", "s.zub", "--param", "p.zub", "--generations", "1", "--state", "/no/dir/x.json"}, "x.json"},
  };
  for (const Case& c : cases) {
    BatchResult r = run_batch(c.args, dir_);
    EXPECT_EQ(r.exit_code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST_F(BatchProgram, DialogsAnsweredByTheScript) {
  // Without --struc and --param the program starts as the window program does: it looks
  // for the two default files in the working directory.
  testing::write_file(dir_ + "/struc01.zub", kStruc);
  testing::write_file(dir_ + "/param01.zub", kParam);
  BatchResult r = run_batch({"--keys", "{ret}x{ret}x0", "--state", "s.json"}, dir_);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(state()["Gen"].get<long long>(), 1);
  EXPECT_EQ(state()["cells"][0]["SynNum"].get<long long>(), 2);
  // "q" in the first dialog ends the program before anything is loaded.
  r = run_batch({"--keys", "q", "--state", "q.json"}, dir_);
  EXPECT_EQ(r.exit_code, 0) << r.err;
}

}  // namespace
}  // namespace frognet
