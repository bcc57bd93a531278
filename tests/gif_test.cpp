// The GIF writer and the recorder that decides when frames are taken, on made-up screens.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "io/safe_write.h"
#include "model/format.h"
#include "platform/gif.h"
#include "platform/recorder.h"
#include "support/gif_read.h"

namespace frognet {
namespace {

namespace fs = std::filesystem;
using testing::GifMovie;
using testing::read_gif;

// Gives every test its own directory. The name joins the process id and the test's name, so tests
// running at the same time do not share files, which matters where a test counts the entries of
// its directory.
class GifTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("frognet_gif_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes what an earlier run that broke off may have left under the same process id.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  // Turns colour numbers into the colours shown. Screens are compared in this form because
  // different numbers can look the same: 143 and 15 are both white.
  static std::vector<unsigned> rgb_of(const Framebuffer& fb) {
    std::vector<unsigned> v;
    for (int c : fb.px) v.push_back(palette_rgb(c));
    return v;
  }
  // A file that cannot be read fails the test but still returns a movie, so callers assert the
  // number of frames before they index into it.
  static GifMovie read(const std::string& p) {
    GifMovie m;
    std::string error;
    EXPECT_TRUE(read_gif(p, &m, &error)) << p << ": " << error;
    return m;
  }
  fs::path dir_;
};

// Pixels are stored row by row, so (10, 20) is at 20 * 640 + 10 = 12810. There is no bounds check;
// x and y must lie on the screen.
void set(Framebuffer& fb, int x, int y, int c) { fb.px[static_cast<size_t>(y) * SCREEN_W + x] = c; }

// Each screen is read back as it was drawn, in the screenshots' palette; a frame stores the
// rectangle of what changed (left in place for the next) and an unchanged screen only makes
// the frame before last longer.
TEST_F(GifTest, FramesReadBackAsDrawnAndStoreOnlyWhatChanged) {
  // The steps draw on one and the same framebuffer, each on top of the last, so a rectangle
  // depends on all steps before it and their order matters.
  struct Step {
    const char* what;
    void (*draw)(Framebuffer&);
    int x, y, w, h;  // the rectangle stored; w = 0: no frame of its own
  };
  // The rectangles can be worked out by hand. The far corners (5, 0) and (639, 479) span 635 by
  // 480. With all 16 colours the row reaches from x 202 to 230 at y 300, and with (10, 20) that
  // makes 221 by 281. In the black block (10, 20) already shows 0, so the changes run from (5, 0)
  // to x 230 and y 300, 226 by 301.
  const Step steps[] = {
      {"the first screen, whole", [](Framebuffer&) {}, 0, 0, SCREEN_W, SCREEN_H},
      {"one pixel", [](Framebuffer& fb) { set(fb, 10, 20, 12); }, 10, 20, 1, 1},
      {"nothing changed", [](Framebuffer&) {}, 0, 0, 0, 0},
      {"nothing changed again", [](Framebuffer&) {}, 0, 0, 0, 0},
      {"two far corners",
       [](Framebuffer& fb) {
         set(fb, 639, 479, 3);
         set(fb, 5, 0, 15);
       },
       5, 0, 635, 480},
      {"a colour number above 15 shows as its low four bits",
       [](Framebuffer& fb) { set(fb, 100, 100, 143); }, 100, 100, 1, 1},
      {"143 and 15 look the same: no change", [](Framebuffer& fb) { set(fb, 100, 100, 15); }, 0, 0, 0, 0},
      {"all 16 colours change at once, some pixels between them do not",
       [](Framebuffer& fb) {
         // Colours 1-15 go to every second pixel from x 202 to 230. The 0 shown at (10, 20) is the
         // sixteenth, and the pixels between stay unchanged inside the rectangle.
         for (int c = 1; c < 16; ++c) set(fb, 200 + 2 * c, 300, c);
         set(fb, 10, 20, 16);  // shows as 0
       },
       10, 20, 221, 281},
      {"back to black in a block",
       [](Framebuffer& fb) {
         for (int y = 0; y < 480; ++y)
           for (int x = 0; x < 320; ++x) set(fb, x, y, 0);
       },
       5, 0, 226, 301},
  };
  GifWriter gif;
  ASSERT_TRUE(gif.open(path("a.gif"), 7, 1 << 30)) << gif.error();
  Framebuffer fb;
  std::vector<std::vector<unsigned>> expected;
  std::vector<int> delays;
  std::vector<const Step*> stored;
  for (const Step& st : steps) {
    st.draw(fb);
    ASSERT_TRUE(gif.add_frame(fb)) << st.what;
    if (st.w == 0) {
      // An unchanged screen adds its time to the frame before. The single pixel is followed by two
      // such steps and ends at 7 + 7 + 7 = 21 hundredths. The first step always stores a frame, so
      // there is one to extend.
      delays.back() += 7;
    } else {
      expected.push_back(rgb_of(fb));
      delays.push_back(7);
      stored.push_back(&st);
    }
  }
  ASSERT_TRUE(gif.close()) << gif.error();
  // Frames that were stored, not calls of add_frame: of the nine steps three change nothing, which
  // leaves six.
  EXPECT_EQ(gif.frames(), static_cast<int64_t>(expected.size()));
  EXPECT_EQ(gif.bytes(), static_cast<int64_t>(fs::file_size(path("a.gif"))));

  const GifMovie m = read(path("a.gif"));
  EXPECT_EQ(m.width, SCREEN_W);
  EXPECT_EQ(m.height, SCREEN_H);
  EXPECT_EQ(m.palette, std::vector<unsigned>(kPalette, kPalette + 16));
  EXPECT_TRUE(m.loops);
  ASSERT_EQ(m.frames.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& f = m.frames[i];
    SCOPED_TRACE(stored[i]->what);
    EXPECT_TRUE(f.rgb == expected[i]);
    EXPECT_EQ(f.delay_cs, delays[i]);
    EXPECT_EQ(f.disposal, 1);  // left in place
    EXPECT_EQ((std::vector<int>{f.left, f.top, f.width, f.height}),
              (std::vector<int>{stored[i]->x, stored[i]->y, stored[i]->w, stored[i]->h}));
  }
  // All 16 colours among the changes leave none to stand for "unchanged".
  EXPECT_EQ(m.frames[4].transparent, -1);
  // With a single pixel changed there are colour numbers to spare, so one can be set aside for
  // transparency.
  EXPECT_GE(m.frames[1].transparent, 0);
}

// Noise: every frame costs kilobytes, so that the limit is reached within a few frames.
Framebuffer noise(std::mt19937& rng) {
  Framebuffer fb;
  // Four random bits for each of 640 * 480 pixels are 153600 bytes, and LZW cannot make noise
  // smaller. The seeds are fixed in the tests, so every run sees the same screens.
  for (int& p : fb.px) p = static_cast<int>(rng() & 15);
  return fb;
}

// At the size limit the recording stops short of it and is still a whole GIF of the frames
// taken; a recording that is never closed, or aborted, leaves the target as it was.
TEST_F(GifTest, TheSizeLimitIsKeptAndAnUnfinishedRecordingLeavesNothing) {
  std::mt19937 rng(7);
  // 614400 bytes, the raw size of four noise frames, so the limit comes long before the 100 tries
  // of the loop are used up.
  const int64_t limit = 600 * 1024;
  GifWriter gif;
  ASSERT_TRUE(gif.open(path("full.gif"), 5, limit));
  std::vector<std::vector<unsigned>> taken;
  for (int i = 0; i < 100; ++i) {
    Framebuffer fb = noise(rng);
    // A frame is held back until the next one arrives, so a refusal means that the frame before
    // did not fit. If call 5 is refused, four frames were taken and three are in the file.
    if (!gif.add_frame(fb)) break;
    taken.push_back(rgb_of(fb));
  }
  ASSERT_TRUE(gif.full());
  // Once full, the writer takes nothing more, yet close must still succeed and finish the file.
  EXPECT_FALSE(gif.add_frame(noise(rng)));
  ASSERT_TRUE(gif.close()) << gif.error();
  EXPECT_LE(static_cast<int64_t>(fs::file_size(path("full.gif"))), limit);
  const GifMovie m = read(path("full.gif"));
  // The frame that did not fit was the one held back, so one frame fewer than taken.
  ASSERT_EQ(m.frames.size() + 1, taken.size());
  ASSERT_GE(m.frames.size(), 2u);
  for (size_t i = 0; i < m.frames.size(); ++i) EXPECT_TRUE(m.frames[i].rgb == taken[i]) << i;

  // The target holds "old" beforehand, and the writer is gone before it is looked at, so its
  // destructor has run. The directory then contains full.gif and aborted.gif, 2 entries, and in
  // the second round dropped.gif as well, 3; one more would be a leftover temporary file.
  for (const bool abort_it : {true, false}) {
    const std::string target = path(abort_it ? "aborted.gif" : "dropped.gif");
    { std::ofstream(target) << "old"; }
    {
      GifWriter w;
      ASSERT_TRUE(w.open(target, 5, limit));
      ASSERT_TRUE(w.add_frame(Framebuffer{}));
      if (abort_it) w.abort();
    }
    std::ifstream in(target);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), abort_it ? 2 : 3)
        << "a temporary file stayed";
  }
}

// Kept in memory, the recording is a whole GIF whenever it is asked for, and goes on; closed,
// it is the file a recording on disk makes of the same screens.
TEST_F(GifTest, InMemoryTheRecordingIsWholeAtAnyTime) {
  GifWriter mem, disk;
  ASSERT_TRUE(mem.open_in_memory(5, 1 << 30));
  ASSERT_TRUE(disk.open(path("disk.gif"), 5, 1 << 30));
  std::vector<std::vector<unsigned>> shown;
  for (int i = 0; i < 6; ++i) {
    Framebuffer fb;
    // Starts from a black screen each time, so the line of the round before vanishes while a
    // longer one appears two rows below. No two screens are alike, and each of the six is a frame
    // of its own.
    for (int x = 0; x <= 40 * i; ++x) set(fb, x, 2 * i, 1 + i);
    ASSERT_TRUE(mem.add_frame(fb));
    ASSERT_TRUE(disk.add_frame(fb));
    shown.push_back(rgb_of(fb));
    // Asked for after 2, 4 and 6 screens, while the recording is open. The newest screen must
    // already be in it, although the writer may still lengthen that frame, and the next add_frame
    // must go on as if nothing had been asked.
    if (i % 2 == 1) {
      { std::ofstream(path("mid.gif"), std::ios::binary) << mem.whole(); }
      const GifMovie m = read(path("mid.gif"));
      ASSERT_EQ(m.frames.size(), shown.size());
      EXPECT_TRUE(m.frames.back().rgb == shown.back()) << i;
    }
  }
  ASSERT_TRUE(mem.close());
  ASSERT_TRUE(disk.close());
  { std::ofstream(path("mem.gif"), std::ios::binary) << mem.whole(); }
  const GifMovie a = read(path("mem.gif")), b = read(path("disk.gif"));
  ASSERT_EQ(a.frames.size(), shown.size());
  ASSERT_EQ(b.frames.size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_TRUE(a.frames[i].rgb == shown[i]) << i;
    EXPECT_TRUE(b.frames[i].rgb == shown[i]) << i;
  }
}

// The page's own encoder writes the very bytes giflib writes, on screens of every kind:
// long runs of one colour (past the 4096 codes of a table), noise, small rectangles.
TEST_F(GifTest, ThePagesEncoderWritesWhatGiflibWrites) {
  std::mt19937 rng(11);
  // Begins with one black screen, the long run of a single colour.
  std::vector<Framebuffer> screens(1);
  screens.push_back(noise(rng));
  Framebuffer stripes;
  // Runs of 7 pixels through the 16 colours, counted over the whole screen and not per row, so the
  // pattern repeats every 112 pixels and shifts from row to row.
  for (size_t i = 0; i < stripes.px.size(); ++i) stripes.px[i] = static_cast<int>(i / 7 % 16);
  screens.push_back(stripes);
  // The stripe at (320, 240) has pixel number 153920, and 153920 / 7 % 16 is 4. Setting it to 2 is
  // therefore a real change and gives a frame of one pixel.
  Framebuffer dot = stripes;
  set(dot, 320, 240, 2);
  screens.push_back(dot);
  // The same screen twice: no frame of its own, which is why five frames are expected for six
  // screens.
  screens.push_back(dot);
  Framebuffer few = noise(rng);
  for (int& p : few.px) p &= 3;
  screens.push_back(few);
  std::string files[2];
  int k = 0;
  // The order fixes the meaning of the results: files[0] is giflib's, files[1] the page's own
  // encoder's.
  for (auto make : {make_giflib_encoder, make_lzw_encoder}) {
    GifWriter gif(make);
    ASSERT_TRUE(gif.open_in_memory(5, 1 << 30));
    for (const Framebuffer& fb : screens) ASSERT_TRUE(gif.add_frame(fb));
    ASSERT_TRUE(gif.close());
    files[k++] = gif.whole();
  }
  // Makes sure that there is real data to compare; two recordings that both stayed nearly empty
  // would also be equal.
  EXPECT_GT(files[0].size(), 100000u);
  size_t first_diff = 0;
  while (first_diff < files[0].size() && files[0][first_diff] == files[1][first_diff]) ++first_diff;
  EXPECT_TRUE(files[0] == files[1]) << "first difference at byte " << first_diff << ": giflib " << files[0].size() << " bytes, own "
                                    << files[1].size() << " bytes";
  { std::ofstream(path("own.gif"), std::ios::binary) << files[1]; }
  const GifMovie m = read(path("own.gif"));
  // Equal bytes could still be equally wrong, so the own encoder's file is read back as well.
  ASSERT_EQ(m.frames.size(), screens.size() - 1);
  EXPECT_TRUE(m.frames.back().rgb == rgb_of(screens.back()));
}

TEST_F(GifTest, AFileThatCannotBeWrittenIsSaidAtTheStart) {
  std::vector<std::string> told;
  GifWriter gif;
  gif.on_failure = [&](const std::string& p, const std::string&) { told.push_back(p); };
  EXPECT_FALSE(gif.open(path("no/such/dir/a.gif"), 5, 1 << 20));
  EXPECT_FALSE(gif.error().empty());
  EXPECT_FALSE(gif.is_open());
  EXPECT_FALSE(gif.add_frame(Framebuffer{}));
  // Exactly one report, from open. The add_frame after it returns false without telling the same
  // failure again.
  EXPECT_EQ(told, std::vector<std::string>{path("no/such/dir/a.gif")});
}

// The screens of generations 1..n, each one different (a pixel per generation).
Framebuffer screen_of(int64_t gen) {
  // The pixel moves right by one for each generation and wraps to the next row: 1200 is at x 560,
  // y 1. Screens repeat only after 640 * 480 = 307200 generations. Generation 0 has a pixel too
  // and so differs from a black screen.
  Framebuffer fb;
  set(fb, static_cast<int>(gen % SCREEN_W), static_cast<int>(gen / SCREEN_W % SCREEN_H), 15);
  return fb;
}

TEST_F(GifTest, TheRecorderTakesTheGenerationsAskedForAndPlansThem) {
  struct Case {
    int64_t every, from, to, start_gen, run;
    std::vector<int64_t> frames;  // generations whose screen is a frame (start_gen: the start)
  };
  // Frames are counted from the "from" generation: every 4 from 3 gives 3, 7 and 11, and 15 is
  // past 12. The start screen is a frame wherever it lies in the range, even off that count:
  // starting at 7, every 10 from 0 gives 7, 10 and 20.
  const Case cases[] = {
      {5, 0, INT64_MAX, 0, 17, {0, 5, 10, 15}},
      {1, 0, INT64_MAX, 0, 3, {0, 1, 2, 3}},
      {4, 3, 12, 0, 20, {3, 7, 11}},
      {10, 0, 25, 7, 30, {7, 10, 20}},
      {3, 100, INT64_MAX, 0, 50, {}},  // nothing reached: a black screen, said so
      {7, 0, INT64_MAX, 0, 6, {0}},
  };
  for (const Case& c : cases) {
    RecordSettings rs;
    rs.every = c.every;
    rs.from = c.from;
    rs.to = c.to;
    SCOPED_TRACE(::testing::PrintToString(c.frames));
    ASSERT_EQ(record_settings_problem(rs, "--record"), "");
    ScreenRecorder rec(rs);
    std::vector<std::string> said;
    rec.say = [&](const std::string& m) { said.push_back(m); };
    ASSERT_TRUE(rec.start(path("r.gif"), c.start_gen, screen_of(c.start_gen)));
    for (int64_t g = c.start_gen + 1; g <= c.start_gen + c.run; ++g) rec.generation(g, screen_of(g));
    ASSERT_TRUE(rec.stop());
    const GifMovie m = read(path("r.gif"));
    // A run that ends at 50 never reaches generation 100. The file must still be a GIF that can be
    // shown, so it gets a single black frame, and the user is told.
    if (c.frames.empty()) {
      ASSERT_EQ(m.frames.size(), 1u);
      EXPECT_TRUE(m.frames[0].rgb == rgb_of(Framebuffer{}));
      ASSERT_EQ(said.size(), 1u);
      EXPECT_NE(said[0].find("holds no frame of generations 100 to"), std::string::npos) << said[0];
      continue;
    }
    EXPECT_TRUE(said.empty());
    ASSERT_EQ(m.frames.size(), c.frames.size());
    for (size_t i = 0; i < c.frames.size(); ++i)
      EXPECT_TRUE(m.frames[i].rgb == rgb_of(screen_of(c.frames[i]))) << c.frames[i];
    // The plan covers only the generations still to run, so the start screen is taken off: {7, 10,
    // 20} from start 7 holds three frames, of which two were planned.
    const size_t at_start = !c.frames.empty() && c.frames[0] == c.start_gen ? 1 : 0;
    EXPECT_EQ(frames_planned(rs, c.start_gen, c.run), static_cast<int64_t>(c.frames.size() - at_start));
  }
}

TEST_F(GifTest, KeyWaitsAreFramesWithinTheRangeAndLongRunsHearTheirSize) {
  RecordSettings rs;
  rs.every = 1;
  rs.to = 1200;
  ScreenRecorder rec(rs);
  std::vector<std::string> said;
  rec.say = [&](const std::string& m) { said.push_back(m); };
  ASSERT_TRUE(rec.start(path("k.gif"), 0, screen_of(0)));
  // One more pixel than the start screen, or the key wait would only lengthen the first frame.
  Framebuffer menu = screen_of(0);
  set(menu, 300, 300, 4);
  rec.key_wait(menu);
  // 1300 generations are to run but the range ends at 1200, so the announcement must name 1200
  // frames.
  rec.plan(0, 1300);
  for (int64_t g = 1; g <= 1300; ++g) rec.generation(g, screen_of(g));
  rec.key_wait(menu);  // past --record-to: no frame
  ASSERT_TRUE(rec.stop());
  const GifMovie m = read(path("k.gif"));
  // The start screen and the menu, then generations 1 to 1200. The hundred after them and the
  // second key wait add nothing.
  ASSERT_EQ(m.frames.size(), 2u + 1200u);
  EXPECT_TRUE(m.frames[1].rgb == rgb_of(menu));
  EXPECT_TRUE(m.frames.back().rgb == rgb_of(screen_of(1200)));
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].rfind("recording 1200 frames into \"" + path("k.gif") + "\"", 0), 0u) << said[0];
  EXPECT_NE(said[1].find("expected for 1200 frames"), std::string::npos) << said[1];
}

TEST_F(GifTest, TheRecorderStopsWholeAtItsLimitAndSaysSo) {
  RecordSettings rs;
  rs.every = 1;
  rs.max_mb = 1;
  ScreenRecorder rec(rs);
  std::vector<std::string> said;
  rec.say = [&](const std::string& m) { said.push_back(m); };
  std::mt19937 rng(3);
  ASSERT_TRUE(rec.start(path("l.gif"), 0, noise(rng)));
  // At roughly 150 KB for each noise screen, 1 MiB is full after a handful. The bound on g only
  // keeps the loop from running on if the limit were never noticed.
  int64_t g = 1;
  while (rec.recording() && g < 1000) rec.generation(g++, noise(rng));
  EXPECT_FALSE(rec.recording());
  ASSERT_EQ(said.size(), 1u);
  // g has already been counted up when the loop ends, so g - 1 is the generation at which the
  // recorder stopped.
  EXPECT_EQ(said[0].rfind(format("recording stopped at generation %lld: \"%s\" reached the limit of 1 MiB",
                                 static_cast<long long>(g - 1), path("l.gif").c_str()),
                          0),
            0u)
      << said[0];
  EXPECT_LE(fs::file_size(path("l.gif")), size_t{1} << 20);
  EXPECT_GT(read(path("l.gif")).frames.size(), 2u);
  EXPECT_TRUE(rec.stop());  // nothing more to do
}

TEST(RecordSettings, WhatCannotBeRecordedIsRefused) {
  struct Case {
    int64_t every, from, to;
    int fps;
    int64_t max_mb;
    const char* problem;
  };
  // The second entry sits on the edges that are still allowed: a range of one generation, 50
  // frames per second and 1 MiB. The refused ones mostly lie a single step outside.
  const Case cases[] = {
      {5, 0, INT64_MAX, 20, 200, ""},
      {1, 7, 7, 50, 1, ""},
      {0, 0, 10, 20, 200, "--record-every takes a whole number 1 or more"},
      {1, 10, 9, 20, 200, "--record-to 9 comes before --record-from 10: nothing would be recorded"},
      {1, 0, 9, 51, 200, "--record-fps takes 1 to 50 frames per second (a GIF shows a frame for at least 1/50 s)"},
      {1, 0, 9, 0, 200, "--record-fps takes 1 to 50 frames per second (a GIF shows a frame for at least 1/50 s)"},
      {1, 0, 9, 20, 0, "--record-max-mb takes 1 to 4096 MiB"},
  };
  for (const Case& c : cases) {
    RecordSettings rs;
    rs.every = c.every;
    rs.from = c.from;
    rs.to = c.to;
    rs.fps = c.fps;
    rs.max_mb = c.max_mb;
    EXPECT_EQ(record_settings_problem(rs, "--record"), c.problem);
  }
  // The frame delay in hundredths of a second, rounded.
  for (const auto& [fps, cs] : std::vector<std::pair<int, int>>{{1, 100}, {20, 5}, {30, 3}, {50, 2}, {7, 14}}) {
    // 100 / fps to the nearest whole number: 30 gives 3.33 and so 3, 7 gives 14.29 and so 14.
    RecordSettings rs;
    rs.fps = fps;
    EXPECT_EQ(rs.delay_cs(), cs) << fps;
  }
}

}  // namespace
}  // namespace frognet
