// What a run leaves on the screen, checked against the state it reached: the map with the
// frog and the ramp row, and the motor read-out, where they belong.

#include <gtest/gtest.h>

#include <string>

#include "ui/world_view.h"
#include "model/state.h"
#include "ui/screen.h"
#include "support/batch_run.h"
#include "support/json.h"
#include "support/png_read.h"
#include "support/test_screen.h"
#include "model/motor.h"
#include "model/world_map.h"

namespace frognet {
namespace {

TEST(RunScreen, MapFrogRampAndReadOutAfterAFewHundredGenerations) {
  std::string dir = testing::fresh_dir("run_screen");
  testing::BatchResult r = testing::run_batch(
      {"--struc", testing::sample("struc01.zub"), "--param", testing::sample("param01.zub"),
       "--generations", "400", "--state", "s.json", "--screenshot", "s.png"},
      dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  nlohmann::json j;
  std::string error;
  ASSERT_TRUE(testing::parse_json(testing::read_file(dir + "/s.json"), &j, &error)) << error;
  testing::Picture pic;
  ASSERT_TRUE(testing::read_png(dir + "/s.png", &pic));

  const int pox = static_cast<int>(j["Pox"].get<long long>()), poy = static_cast<int>(j["Poy"].get<long long>());
  const char direc = j["Direc"].get<std::string>()[0];
  // The frog has moved, so the picture is not just the start-up one.
  EXPECT_FALSE(pox == 9 && poy == 9 && direc == 'n');

  // The inner 16 x 16 squares in their colours, the frog's square apart.
  int wrong = 0;
  for (int y = 2; y < 18; ++y) {
    for (int x = 2; x < 18; ++x) {
      if (x == pox && y == poy) continue;
      const int value = j["World"][static_cast<size_t>(y)].get<std::string>()[static_cast<size_t>(x)] - '0';
      for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx)
          if (pic.at(504 + 8 * (x - 2) + dx, 194 + 8 * (y - 2) + dy) != palette_rgb(wo_col[value]))
            ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0) << "map pixels in the wrong colour";

  // The frog: a white square with two black eyes on the side it faces.
  testing::TestScreen frog;
  WorldState w;
  w.Pox = pox;
  w.Poy = poy;
  w.Direc = direc;
  plot_frog(frog.screen, w, WO_PO_X, WO_PO_Y);
  const int x0 = 504 + 8 * (pox - 2), y0 = 194 + 8 * (poy - 2);
  int frog_wrong = 0, black = 0;
  for (int dy = 0; dy < 8; ++dy) {
    for (int dx = 0; dx < 8; ++dx) {
      unsigned want = palette_rgb(frog.screen.read_pixel(x0 + dx, y0 + dy));
      if (pic.at(x0 + dx, y0 + dy) != want) ++frog_wrong;
      if (want == 0) ++black;
    }
  }
  EXPECT_EQ(frog_wrong, 0);
  EXPECT_EQ(black, 8);  // two 2 x 2 eyes

  // The ramp row under the map.
  for (int i = 0; i < 16; ++i) {
    const int colour = static_cast<int>(j["GREY"][0][static_cast<size_t>(i)].get<long long>());
    EXPECT_EQ(pic.at(504 + 8 * i + 3, 334), palette_rgb(colour)) << "ramp step " << i;
  }

  // The motor read-out, drawn again from the dumped drives and Gen, matches cell for cell.
  testing::TestScreen readout;
  Params p;
  p.MOTOR_TH = j["params"]["MOTOR_TH"].get<double>();
  WorldState drives;
  drives.Left = j["Left"].get<double>();
  drives.Move = j["Move"].get<double>();
  drives.Right = j["Right"].get<double>();
  show_LMRG(readout.screen, p, drives, j["Gen"].get<long long>());
  // Every text cell the read-out writes, glyph and black background alike.
  int readout_wrong = 0, cells = 0;
  for (int row = 22; row <= 25; ++row) {
    for (int col = 64; col <= 80; ++col) {
      if (readout.screen.text_at(col, row) == 0) continue;
      ++cells;
      for (int y = 16 * (row - 1); y < 16 * row; ++y)
        for (int x = 8 * (col - 1); x < 8 * col; ++x)
          if (pic.at(x, y) != palette_rgb(readout.screen.read_pixel(x, y))) ++readout_wrong;
    }
  }
  EXPECT_EQ(cells, 5 + 15 + 7);
  EXPECT_EQ(readout_wrong, 0);
  EXPECT_NE(readout.row(25).find("   400"), std::string::npos) << readout.row(25);
}

}  // namespace
}  // namespace frognet
