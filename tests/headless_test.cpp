/*
 * Drives the backend that has no window with written key scripts, and checks the PNG files it and
 * write_png produce. A script is a queue of keys, waits, screenshots and state dumps. Each poll or
 * blocking request works through what stands before the next key, so the order of the requests
 * decides when a wait ends or a file is written. Once a script is used up, a further request ends
 * the session with SessionEnd. The screens are read back through libpng and compared with the
 * palette.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "model/error.h"
#include "platform/headless.h"
#include "platform/keyscript.h"
#include "platform/png.h"

namespace frognet {
namespace {

namespace fs = std::filesystem;

// A script that does not parse fails the test with the parser's message and yields no items, so
// that InputError does not end the test.
std::vector<ScriptItem> script(const std::string& text) {
  try {
    return parse_key_script_items(text);
  } catch (const InputError& e) {
    ADD_FAILURE() << e.what();
  }
  return {};
}

// A fresh directory per test, removed afterwards.
class HeadlessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("frognet_headless_" + std::to_string(::getpid()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  // The screen handed to every request. A screenshot shows what it holds at that request, so tests
  // change it between calls to tell which one took the picture.
  Framebuffer fb;
};

// The pixels of a PNG read back as 0xRRGGBB, or empty when it cannot be read.
std::vector<uint32_t> read_back(const std::string& file, unsigned* w, unsigned* h) {
  // libpng's simplified reader wants the structure zeroed and its version set before the first
  // call. The format must be chosen before PNG_IMAGE_SIZE, which derives 3 bytes per pixel from
  // it.
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) return {};
  *w = image.width;
  *h = image.height;
  std::vector<uint32_t> rgb(buf.size() / 3);
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = uint32_t(buf[3 * i]) << 16 | uint32_t(buf[3 * i + 1]) << 8 | buf[3 * i + 2];
  return rgb;
}

TEST_F(HeadlessTest, PollsSeeTypedAheadKeysWithoutTakingThem) {
  HeadlessBackend b(script("a{up}"));
  EXPECT_TRUE(b.key_waiting(fb));
  EXPECT_TRUE(b.key_waiting(fb));
  EXPECT_EQ(b.wait_key(fb), (KeyEvent{'a', 0}));
  EXPECT_TRUE(b.key_waiting(fb));
  // Keys without a character have code 0 and are told apart by their scan code.
  EXPECT_EQ(b.wait_key(fb), (KeyEvent{0, SCAN_UP}));
  EXPECT_THROW(b.key_waiting(fb), SessionEnd);
}

TEST_F(HeadlessTest, WaitNHidesTheNextKeyFromNPolls) {
  HeadlessBackend b(script("{wait 3}x{wait 0}y"));
  // Three polls use up the {wait 3}; the fourth sees the x.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(b.key_waiting(fb)) << "poll " << i;
  EXPECT_TRUE(b.key_waiting(fb));
  EXPECT_EQ(b.wait_key(fb).code, 'x');
  EXPECT_TRUE(b.key_waiting(fb));  // {wait 0} hides nothing
  EXPECT_EQ(b.wait_key(fb).code, 'y');
}

TEST_F(HeadlessTest, ABlockingRequestEndsAWait) {
  {
    HeadlessBackend b(script("{wait}x"));
    // A {wait} without a number is never used up by polls, only by a blocking request.
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(b.key_waiting(fb));
    EXPECT_EQ(b.wait_key(fb).code, 'x');
    EXPECT_THROW(b.key_waiting(fb), SessionEnd);
  }
  {
    HeadlessBackend b(script("{wait 5}xy"));
    // One of the five polls is spent here. The wait_key after it takes x at once and drops the
    // other four, so y is visible to the next poll.
    EXPECT_FALSE(b.key_waiting(fb));
    EXPECT_EQ(b.wait_key(fb).code, 'x');
    EXPECT_TRUE(b.key_waiting(fb));  // the rest of the wait is gone with it
  }
  {
    HeadlessBackend b(script("{wait 5}x"));  // a wait never reached by a poll hides nothing
    EXPECT_EQ(b.wait_key(fb).code, 'x');
  }
}

TEST_F(HeadlessTest, UsedUpScriptEndsTheSessionAtTheNextRequest) {
  {
    HeadlessBackend b(script("a"));
    EXPECT_EQ(b.wait_key(fb).code, 'a');
    EXPECT_THROW(b.wait_key(fb), SessionEnd);
  }
  {
    HeadlessBackend b(script("2{wait}"));  // a whole run, then the menu's wait ends it
    EXPECT_EQ(b.wait_key(fb).code, '2');
    for (int i = 0; i < 250; ++i) ASSERT_FALSE(b.key_waiting(fb));
    EXPECT_THROW(b.wait_key(fb), SessionEnd);
  }
  {
    HeadlessBackend b;  // no script at all
    // Without a script polls simply find no key, unlike the used-up script "a{up}" above, where a
    // poll ends the session. Only a request that would block forever does so here.
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(b.key_waiting(fb));
    EXPECT_THROW(b.wait_key(fb), SessionEnd);
  }
}

TEST_F(HeadlessTest, ShotIsTakenAtTheFirstRequestThatReachesIt) {
  const std::string shot = path("s.png");
  HeadlessBackend b(script("a{wait 2}{shot " + shot + "}b"));
  EXPECT_EQ(b.wait_key(fb).code, 'a');
  EXPECT_FALSE(fs::exists(shot));
  EXPECT_FALSE(b.key_waiting(fb));
  EXPECT_FALSE(b.key_waiting(fb));
  EXPECT_FALSE(fs::exists(shot)) << "still behind the wait";
  // Marks the screen of the third poll. The two before it used up the wait, so this is the request
  // that reaches the shot, and colour 4 must be in the file even though the pixel becomes 2
  // afterwards.
  fb.px[0] = 4;
  EXPECT_TRUE(b.key_waiting(fb));
  ASSERT_TRUE(fs::exists(shot));
  fb.px[0] = 2;  // later requests do not take it again
  EXPECT_EQ(b.wait_key(fb).code, 'b');
  unsigned w = 0, h = 0;
  std::vector<uint32_t> rgb = read_back(shot, &w, &h);
  ASSERT_FALSE(rgb.empty());
  EXPECT_EQ(rgb[0], palette_rgb(4));
}

TEST_F(HeadlessTest, StateDumpsGoToTheProgramsWriter) {
  std::vector<std::string> dumps, errors;
  {
    HeadlessBackend b(script("{state one.json}x{state two.json}"));
    b.on_state = [&](const std::string& p) { dumps.push_back(p); };
    EXPECT_TRUE(b.key_waiting(fb));
    EXPECT_EQ(dumps, std::vector<std::string>{"one.json"});
    EXPECT_EQ(b.wait_key(fb).code, 'x');
    EXPECT_THROW(b.wait_key(fb), SessionEnd);  // the dump comes first, then the end
    EXPECT_EQ(dumps, (std::vector<std::string>{"one.json", "two.json"}));
  }
  {
    // No on_state is set here and the shot's directory does not exist. Both failures go to
    // on_error in script order, and the key behind them is still delivered.
    HeadlessBackend b(script("{state s.json}{shot " + path("no/such/dir/s.png") + "}x"));
    b.on_error = [&](const std::string& m) { errors.push_back(m); };
    EXPECT_EQ(b.wait_key(fb).code, 'x');
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("s.json"), std::string::npos);
    EXPECT_NE(errors[1].find("cannot write \"" + path("no/such/dir/s.png") + "\""),
              std::string::npos);
  }
}

TEST_F(HeadlessTest, PauseTakesNoTimeAndBellsAreCounted) {
  HeadlessBackend b;
  b.pause(2000000000, fb);
  b.bell();
  EXPECT_EQ(b.bells(), 1);
}

TEST_F(HeadlessTest, PngHoldsThePaletteColoursOfEveryPixel) {
  // 7 has no factor in common with 16, so any 16 neighbouring pixels show all colours. 640 * 7 is
  // a multiple of 16, which would make all rows alike; adding the row number shifts each by one,
  // so a mixed-up row is noticed.
  for (size_t i = 0; i < fb.px.size(); ++i) fb.px[i] = static_cast<int>((i * 7 + i / SCREEN_W) % 16);
  fb.px[5] = 143;  // the plots' marker colour shows as its low four bits
  const std::string file = path("p.png");
  write_png(file, fb);
  unsigned w = 0, h = 0;
  std::vector<uint32_t> rgb = read_back(file, &w, &h);
  ASSERT_EQ(w, 640u);
  ASSERT_EQ(h, 480u);
  for (size_t i = 0; i < fb.px.size(); ++i) ASSERT_EQ(rgb[i], palette_rgb(fb.px[i])) << i;
  // Fixed values, because the loop above compares with palette_rgb itself and would not notice a
  // wrong palette. Colour 6 is brown, not a dark yellow.
  EXPECT_EQ(rgb[5], 0xFFFFFFu);
  EXPECT_EQ(palette_rgb(1), 0x0000AAu);
  EXPECT_EQ(palette_rgb(6), 0xAA5500u);
}

TEST_F(HeadlessTest, FailedPngLeavesNoFileBehind) {
  // Missing directory; a directory in the way (the rename fails after the data was written).
  fs::create_directory(path("taken.png"));
  for (const std::string& name : {path("missing/p.png"), path("taken.png")}) {
    try {
      write_png(name, fb);
      ADD_FAILURE() << name << " written";
    } catch (const FileError& e) {
      EXPECT_EQ(e.path(), name);
      EXPECT_FALSE(e.reason().empty()) << name;
    }
  }
  // Only the directory made by the test may remain; a temporary file from the failed rename would
  // show up here.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"taken.png"});
}

// F12's name: every name that something has is passed over, a link that points nowhere too
// (a screenshot written there would land wherever the link points).
TEST_F(HeadlessTest, ScreenshotNamesPassOverEverythingThatExists) {
  // Joining an empty name leaves a slash at the end, so a file name can be appended directly.
  const std::string folder = path("");
  EXPECT_EQ(first_free_shot_name(folder), folder + "frognet-shot-1.png");
  fs::create_symlink(path("elsewhere/victim.png"), path("frognet-shot-1.png"));  // dangling
  write_png(path("frognet-shot-2.png"), fb);
  fs::create_directory(path("frognet-shot-3.png"));
  // 1 is a dangling link, 2 a file and 3 a directory. A test that follows links would call the
  // first one free.
  EXPECT_EQ(first_free_shot_name(folder), folder + "frognet-shot-4.png");
  EXPECT_FALSE(fs::exists(path("elsewhere")));
}

}  // namespace
}  // namespace frognet
