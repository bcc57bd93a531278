// frognet-batch's recordings of the screen, read back with giflib: their frames are the
// screenshots of the same moments, pixel for pixel, and a recording is checked before the
// run, kept whole when the run is stopped and bounded in size.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/batch_process.h"
#include "support/batch_run.h"
#include "support/gif_read.h"
#include "support/png_read.h"

namespace frognet {
namespace {

namespace fs = std::filesystem;
using testing::run_batch;
using testing::sample;

std::vector<std::string> sample_files() {
  return {"--struc", sample("struc01.zub"), "--param", sample("param01.zub")};
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

testing::GifMovie movie(const std::string& path) {
  testing::GifMovie m;
  std::string error;
  EXPECT_TRUE(testing::read_gif(path, &m, &error)) << path << ": " << error;
  return m;
}

std::vector<unsigned> picture(const std::string& path) {
  testing::Picture p;
  EXPECT_TRUE(testing::read_png(path, &p)) << path;
  return p.rgb;
}

// The index of the first frame from `from` on that equals the screenshot; -1 for none.
int frame_like(const testing::GifMovie& m, const std::vector<unsigned>& shot, int from) {
  for (size_t i = static_cast<size_t>(from); i < m.frames.size(); ++i)
    if (m.frames[i].rgb == shot) return static_cast<int>(i);
  return -1;
}

// The screenshots a key script takes during a run (generations 10, 20 and 30) and at the
// key menu are frames of the recording, in that order; so is the screen the run ends on.
TEST(BatchRecord, FramesAreTheScreenshotsOfTheSameMoments) {
  const std::string dir = testing::fresh_dir("record_frames");
  const auto r = run_batch(
      with(sample_files(),
           {"--keys",
            "{shot menu0.png}3{wait 9}{shot g10.png}{wait 10}{shot g20.png}{wait 10}{shot g30.png}"
            "x{shot menu.png}b{shot bars.png}0{wait}{shot last.png}",
            "--record", "run.gif", "--record-every", "10", "--screenshot", "end.png"}),
      dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const testing::GifMovie m = movie(dir + "/run.gif");
  EXPECT_EQ(m.palette.size(), 16u);
  int at = 0;
  for (const char* shot : {"menu0", "g10", "g20", "g30", "menu", "bars", "last", "end"}) {
    const int found = frame_like(m, picture(dir + "/" + shot + ".png"), at);
    ASSERT_GE(found, at) << shot << ".png is no frame of the recording (from frame " << at << " on)";
    at = found;
  }
  // At 20 frames a second (the default) a frame lasts 5 hundredths, a few of them longer
  // where the screen did not change.
  for (const auto& f : m.frames) EXPECT_EQ(f.delay_cs % 5, 0);
}

// A frame every N generations from G to G, at the pace asked for; the frames of a plain run
// are the screenshots of runs of those lengths.
TEST(BatchRecord, EveryFromToAndFps) {
  const std::string dir = testing::fresh_dir("record_every");
  ASSERT_EQ(run_batch(with(sample_files(), {"--generations", "60", "--record", "r.gif", "--record-every",
                                            "7", "--record-from", "20", "--record-to", "50",
                                            "--record-fps", "50"}),
                      dir).exit_code, 0);
  const testing::GifMovie m = movie(dir + "/r.gif");
  // Generations 20, 27, 34, 41, 48.
  ASSERT_EQ(m.frames.size(), 5u);
  for (size_t i = 0; i < m.frames.size(); ++i) {
    const int gen = 20 + 7 * static_cast<int>(i);
    const std::string shot = dir + "/g" + std::to_string(gen) + ".png";
    ASSERT_EQ(run_batch(with(sample_files(), {"--generations", std::to_string(gen), "--screenshot", shot}), dir)
                  .exit_code, 0);
    EXPECT_TRUE(m.frames[i].rgb == picture(shot)) << "generation " << gen;
    EXPECT_EQ(m.frames[i].delay_cs, 2);
  }
}

// {rec F} ... {rec} makes one recording each, with the settings given.
TEST(BatchRecord, KeyScriptsStartAndStopRecordings) {
  const std::string dir = testing::fresh_dir("record_script");
  const auto r = run_batch(with(sample_files(), {"--keys", "{rec a.gif}1{wait}{rec}1{wait}{rec b.gif}1{wait}{shot b.png}",
                                                 "--record-every", "1"}),
                           dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const testing::GifMovie a = movie(dir + "/a.gif"), b = movie(dir + "/b.gif");
  // The menu and generations 1 to 10 (the menu after the run looks like the last of them).
  EXPECT_EQ(a.frames.size(), 11u);
  EXPECT_EQ(b.frames.size(), 11u);
  EXPECT_TRUE(b.frames.back().rgb == picture(dir + "/b.png"));
  EXPECT_FALSE(a.frames.back().rgb == b.frames.back().rgb);
}

// Refused before anything runs, with the reason, and exit status 2.
TEST(BatchRecord, BadRecordingsAreRefusedBeforeTheRun) {
  const std::string dir = testing::fresh_dir("record_bad");
  fs::create_directories(dir + "/folder.gif");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--generations", "5", "--record", "folder.gif"}, "cannot write --record \"folder.gif\""},
      {{"--generations", "5", "--record", "no/such/dir/r.gif"}, "cannot write --record \"no/such/dir/r.gif\""},
      {{"--generations", "5", "--record", "s.png", "--screenshot", "s.png"},
       "--screenshot and --record name the same file \"s.png\""},
      {{"--generations", "5", "--record", sample("param01.zub")}, "is the same file as the parameter file"},
      {{"--keys", "1{rec folder.gif}1"}, "cannot write {rec} \"folder.gif\""},
      {{"--generations", "5", "--record-every", "5"},
       "the --record-... settings need --record F.gif or a {rec F.gif} in the key script"},
      {{"--generations", "5", "--record", "r.gif", "--record-every", "0"},
       "--record-every takes a whole number from 1 to"},
      {{"--generations", "5", "--record", "r.gif", "--record-fps", "60"},
       "--record-fps takes a whole number from 1 to 50, not \"60\""},
      {{"--generations", "5", "--record", "r.gif", "--record-max-mb", "x"},
       "--record-max-mb takes a whole number from 1 to 4096, not \"x\""},
      {{"--generations", "5", "--record", "r.gif", "--record-from", "9", "--record-to", "3"},
       "--record-to 3 comes before --record-from 9: nothing would be recorded"},
      {{"--generations", "5", "--record", "r.gif", "--record", "q.gif"}, "give --record once"},
      {{"--generations", "5", "--record"}, "--record needs a value"},
  };
  for (const Case& c : cases) {
    const auto r = run_batch(with(sample_files(), c.args), dir);
    EXPECT_EQ(r.exit_code, 2) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(fs::exists(dir + "/r.gif"));
  EXPECT_FALSE(fs::exists(dir + "/s.png"));
}

// Stopped by a signal, the run leaves a whole recording of what it recorded.
TEST(BatchRecord, AStoppedRunLeavesAWholeRecording) {
  const std::string dir = testing::fresh_dir("record_stopped");
  testing::BatchProcess p;
  p.args = with(sample_files(), {"--generations", "100000000", "--record", "r.gif", "--state", "s.json",
                                 "--screenshot", "s.png"});
  p.dir = dir;
  p.signal = SIGINT;
  p.signal_after_ms = 700;
  const auto r = testing::run_batch_process(p);
  ASSERT_EQ(r.exit_code, 130) << r.err;
  const testing::GifMovie m = movie(dir + "/r.gif");
  ASSERT_GT(m.frames.size(), 10u);
  EXPECT_TRUE(m.frames.back().rgb == picture(dir + "/s.png")) << "the last frame is not the screen the run ended on"
      << " (fine only when it stopped between two recorded generations)";
}

// At the limit the recording stops, whole and under it, and says so; the run goes on.
TEST(BatchRecord, TheSizeLimitStopsTheRecordingWhole) {
  const std::string dir = testing::fresh_dir("record_limit");
  const auto r = run_batch(with(sample_files(), {"--generations", "12000", "--record", "r.gif",
                                                 "--record-every", "1", "--record-max-mb", "1"}),
                           dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("frognet-batch: recording 12000 frames into \"r.gif\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("it stops at the limit of 1 MiB"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("reached the limit of 1 MiB"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("12000 generations"), std::string::npos);
  EXPECT_LE(fs::file_size(dir + "/r.gif"), size_t{1} << 20);
  EXPECT_GT(movie(dir + "/r.gif").frames.size(), 1000u);
}

}  // namespace
}  // namespace frognet
