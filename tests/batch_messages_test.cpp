// Messages of frognet-batch that users tripped on: a screenshot name that says another
// format, and the words of the line printed after a run.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/batch_run.h"

namespace frognet {
namespace {

namespace fs = std::filesystem;

TEST(BatchMessages, ScreenshotNamesThatSayAnotherFormatAreRefusedBeforeTheRun) {
  const std::string dir = testing::fresh_dir("batch_messages_shot");
  const std::string st = testing::sample("struc01.zub"), pa = testing::sample("param01.zub");
  struct Case {
    std::string name;
    bool taken;
  } cases[] = {
      {"s.jpg", false}, {"s.JPEG", false}, {"s", false}, {"s.png.txt", false},
      {".png", false},  {"sub.png/x", false}, {"s.png", true}, {"S.PNG", true},
      {"s.Png", true},
  };
  fs::create_directory(dir + "/sub.png");
  for (const Case& c : cases) {
    const testing::BatchResult r = testing::run_batch(
        {"--struc", st, "--param", pa, "--generations", "3", "--state", "d.json",
         "--screenshot", c.name}, dir);
    if (c.taken) {
      EXPECT_EQ(r.exit_code, 0) << c.name << "\n" << r.err;
      EXPECT_TRUE(fs::exists(dir + "/" + c.name)) << c.name;
    } else {
      EXPECT_EQ(r.exit_code, 2) << c.name;
      EXPECT_EQ(r.err, "frognet-batch: --screenshot writes a PNG image: give it a name ending "
                       "in .png, not \"" + c.name + "\"\n");
      EXPECT_EQ(r.out, "") << "nothing ran for " << c.name;
      EXPECT_FALSE(fs::exists(dir + "/d.json")) << c.name;
    }
    fs::remove(dir + "/d.json");
  }
}

TEST(BatchMessages, TheRunLineGivesTheRunsTimeAndItsRate) {
  const std::string dir = testing::fresh_dir("batch_messages_rate");
  // The screenshot and the dump are written after the run: their time is not the run's.
  const testing::BatchResult r = testing::run_batch(
      {"--struc", testing::sample("struc01.zub"), "--param", testing::sample("param01.zub"),
       "--generations", "2000", "--state", "d.json", "--screenshot", "s.png"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(
      R"(^2000 generations in ([0-9.]+) (s|ms) \(([0-9]+) generations per second\); )")))
      << r.out;
  const double seconds = std::stod(m[1]) * (m[2] == "ms" ? 1e-3 : 1);
  const double rate = std::stod(m[3]);
  // The rate is the generations over the time printed, to the time's rounding.
  EXPECT_NEAR(rate * seconds, 2000, 2000 * 0.06) << r.out;
}

}  // namespace
}  // namespace frognet
