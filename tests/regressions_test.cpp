// Inputs that once broke something, kept as they were found and run through the real code,
// and the long-run limits: a generation count past the 32-bit range.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/driver.h"
#include "io/state_dump.h"
#include "model/reset.h"
#include "io/scan.h"
#include "ui/screen.h"
#include "io/param_file.h"
#include "io/struc_file.h"
#include "fuzz/invariants.h"
#include "platform/headless.h"
#include "platform/keyscript.h"
#include "support/batch_run.h"

namespace frognet {
namespace {

std::string repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

// --- Reals read in place -------------------------------------------------------------------
// Reading a real used to copy the whole rest of its blank-free run first; a file with many
// tags in one long line without blanks was so copied once per tag, and a few megabytes took
// minutes. Reals are now read in place. These pin that the in-place reading takes exactly
// what the copy-based one takes (bench/reader_bench.cpp shows the time is now linear).

TEST(RealsReadInPlace, TakeWhatTheScannerTakes) {
  const char* cases[] = {
      "0.29",     "  -1.5e3x", "+.5",       "1e+",         "1e+5>",      "0x1p-3",
      "0x",       "0xg",       "inf",       "-infinity",   "infin",      "nan",
      "nan(12ab)", "nan(12",   "NAN",       "+ 5",         "-",          ".",
      "1.1.1.1",  "1-1",       "1e400",     "-1e400",      "4.9e-324",   "1e-400",
      ">NT_TH",   "x1",        "",          "   ",         "12\n34",     "1_000",
  };
  for (const char* text : cases) {
    double a = -7, b = -7;
    bool fa = false, fb = false;
    const size_t used_copy = scan_double(text, &a, &fa);
    const size_t used_in_place = scan_double_terminated(text, &b, &fb);
    EXPECT_EQ(used_copy, used_in_place) << "\"" << text << "\"";
    if (used_copy == 0) continue;
    EXPECT_EQ(fa, fb) << text;
    EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << text;
  }
}

// The grammar the files and the prompts share, and what a failed attempt uses up, as the
// readers rely on them: hexadecimal, inf and nan are no reals; a dangling exponent is used
// up but not read.
TEST(RealsReadInPlace, DecimalGrammarAndWhatAnAttemptUsesUp) {
  struct Case { const char* text; size_t length, attempt; };
  const Case cases[] = {
      {"0.29", 4, 4},   {"-1.5e3x", 6, 6}, {"+.5", 3, 3},     {"5.", 2, 2},    {".", 0, 1},
      {"-.", 0, 2},     {"-", 0, 1},       {"+-1", 0, 1},     {"1e", 1, 2},    {"1E+", 1, 3},
      {"1.5e+>", 3, 5}, {"1e-7", 4, 4},    {"1e5e5", 3, 3},   {"0x10", 1, 1},  {"0X1P3", 1, 1},
      {"inf", 0, 0},    {"-nan", 0, 1},    {"e5", 0, 0},      {".e5", 0, 1},   {"1..2", 2, 2},
      {"007", 3, 3},    {"", 0, 0},        {" 1", 0, 0},      {"1\0" "5", 1, 1},
  };
  for (const Case& c : cases) {
    size_t length = 99, attempt = 99;
    decimal_real_lengths(c.text, &length, &attempt);
    EXPECT_EQ(length, c.length) << "\"" << c.text << "\"";
    EXPECT_EQ(attempt, c.attempt) << "\"" << c.text << "\"";
    EXPECT_EQ(decimal_real_length(c.text), c.length) << "\"" << c.text << "\"";
  }
}

TEST(RealsReadInPlace, StopAtAByteZeroInTheFile) {
  const std::string text = std::string("1.5") + '\0' + "25";
  TextReader in(text);
  double v = 0;
  ASSERT_TRUE(in.read_double(&v));
  EXPECT_EQ(v, 1.5);
  EXPECT_EQ(in.position(), 3u);
  EXPECT_FALSE(in.read_double(&v));
}

// The shape of file that was slow: every tag inside one long line, its values standing
// right behind the 255 characters that the tag line's rest takes.
TEST(RealsReadInPlace, TagsInsideOneLongLineAreEachRecognised) {
  const std::string unit = ">ATP----------" + std::string(255, 'x') + "0.25";
  Params p;
  RecordingConsole con;
  // The real that overflows is not read; the search for the next tag then goes on from it
  // in pieces of 14 characters, so it is followed by blanks up to 14.
  TextReader in(repeat(unit, 2000) + ">LAC----------" + std::string(255, 'y') + "1e400" +
                std::string(9, ' ') + ">STI----------" + std::string(255, 'z') + "-0.5");
  EXPECT_EQ(read_params(in, p, con), 0);
  EXPECT_EQ(p.ATP, 0.25);
  EXPECT_EQ(p.LAC, 0.0);
  EXPECT_EQ(p.STI, -0.5);
  EXPECT_TRUE(con.alerts.empty());
}

// --- Files without end ------------------------------------------------------------------------
// A data file was read whole, however long: /dev/zero given as a file name filled the memory
// until the program was killed. Reading now stops past a limit far above any real file.

// Why loading the file is refused ("" when it loads), as its FileError gives it.
std::string refusal(const std::string& path, size_t limit = TextReader::MAX_FILE_BYTES) {
  try {
    TextReader::load_file(path, "file", limit);
  } catch (const FileError& e) {
    EXPECT_EQ(e.path(), path);
    EXPECT_EQ(std::string(e.what()), "cannot open file \"" + path + "\": " + e.reason());
    return e.reason();
  }
  return "";
}

TEST(FilesWithoutEnd, AreRefusedAsTooLarge) {
  // A device without end is no regular file; a regular file past the limit is too large
  // (sparse: it costs no disk).
  EXPECT_EQ(refusal("/dev/zero"), "a character device, not a regular file");
  const std::string big = testing::fresh_dir("files_without_end_sparse") + "/big.zub";
  testing::write_file(big, "");
  ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(TextReader::MAX_FILE_BYTES) + 1), 0);
  EXPECT_EQ(refusal(big), "File too large");
}

TEST(FilesWithoutEnd, LimitIsTheLastByteThatLoads) {
  // A small limit in place of the real one, across the reader's 4096-byte blocks.
  constexpr size_t limit = 5000;
  const std::string path = testing::fresh_dir("files_without_end") + "/big.zub";
  testing::write_file(path, std::string(limit - 1, ' ') + "x");
  ASSERT_EQ(refusal(path, limit), "");
  TextReader in = TextReader::load_file(path, "file", limit);
  std::string word;
  ASSERT_TRUE(in.read_word(&word));
  EXPECT_EQ(word, "x");
  EXPECT_EQ(in.position(), limit);
  testing::write_file(path, std::string(limit + 1, ' '));
  EXPECT_EQ(refusal(path, limit), "File too large");
}

// --- A NUL byte in a script's file name --------------------------------------------------------
// Found by fuzz_keyscript: "{shot c\0...}" was taken, and a file name cannot hold a NUL (the
// name would end there, and the compact script form ends its names with one).

TEST(ScriptFileNames, WithANulAreRefusedWithItemsUntouched) {
  const std::string text("2{wait}e{right}{shot c\0\0\0\0\0\0\0\x13}x{esc}", 38);
  std::vector<ScriptItem> items = {ScriptItem::typed('q')};
  try {
    items = parse_key_script_items(text);
    ADD_FAILURE() << "taken";
  } catch (const InputError& e) {
    EXPECT_EQ(std::string(e.what()),
              "key script: a NUL character in the file name of \"{shot c...}\" at column 16");
  }
  EXPECT_EQ(items, std::vector<ScriptItem>{ScriptItem::typed('q')});
}

// --- Generations past 2^31 -------------------------------------------------------------------

class PastTwoToThe31 : public ::testing::Test {
 protected:
  void SetUp() override {
    s = std::make_unique<System>();
    open_and_cold_start(scr, *s);
    TextReader struc = TextReader::load_file(testing::sample("struc01.zub"));
    TextReader param = TextReader::load_file(testing::sample("param01.zub"));
    RecordingConsole con;
    read_structure(struc, *s, con);
    read_params(param, s->params, con);
    ASSERT_TRUE(con.alerts.empty()) << con.alerts;
    finish_start_up(scr, *s);
  }
  // The motor read-out's generation count: the text from column 67 of row 25 on.
  std::string shown_count() const {
    std::string row = scr.text_row(25).substr(66);
    const size_t end = row.find_last_not_of(' ');
    return end == std::string::npos ? "" : row.substr(0, end + 1);
  }

  HeadlessBackend backend;
  Screen scr{backend};
  std::unique_ptr<System> s;
};

TEST_F(PastTwoToThe31, CountShownAndDumpedWithoutWrapping) {
  constexpr int64_t start = (int64_t{1} << 31) - 3;
  s->Gen = start;
  for (int64_t g = start + 1; g <= start + 6; ++g) {
    run_generation(scr, *s);
    ASSERT_EQ(s->Gen, g);
    EXPECT_EQ(shown_count(), std::string(" ").append(std::to_string(g)));
  }
  EXPECT_EQ(shown_count(), " 2147483651");
  EXPECT_NE(dump_state(*s).find("\"Gen\":2147483651,"), std::string::npos);
  EXPECT_EQ(invariants::structure(*s), "");
}

TEST_F(PastTwoToThe31, RunOfTheFullLengthKeepsCounting) {
  // Key "3"'s run of 2^31 - 1 generations, started past 2^32: it counts on, and a key
  // typed during it ends it.
  s->Gen = (int64_t{1} << 32) + 5;
  HeadlessBackend keyed({ScriptItem{ScriptItem::Kind::Wait, 3, {}}, ScriptItem::typed('x')});
  Screen keyed_scr(keyed);
  run(keyed_scr, *s, 2147483647);
  EXPECT_EQ(s->Gen, (int64_t{1} << 32) + 5 + 4);
}

}  // namespace
}  // namespace frognet
