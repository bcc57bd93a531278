// Bad inputs and what the program answers, where no other test file shows it: bytes that
// are no text in the data files, an overlong typed file name, refused seeds.
// docs/bad-inputs.md tables them with the other tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "ui/file_dialogs.h"
#include "ui/driver.h"
#include "io/state_dump.h"
#include "model/reset.h"
#include "io/param_file.h"
#include "io/struc_file.h"
#include "fuzz/invariants.h"
#include "support/batch_run.h"
#include "support/test_screen.h"

namespace frognet {
namespace {

std::unique_ptr<System> cold_system() {
  auto s = std::make_unique<System>();
  cold_start(s->params, s->net);
  return s;
}

std::unique_ptr<System> structure_from(const std::string& text, RecordingConsole* con) {
  auto s = cold_system();
  TextReader in(text);
  read_structure(in, *s, *con);
  return s;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// --- Bytes that are no text ------------------------------------------------------------------

TEST(BadBytes, CrLfLineEndsReadAsLf) {
  const std::string lf = testing::read_file(testing::sample("struc01.zub"));
  RecordingConsole a, b;
  auto from_lf = structure_from(lf, &a);
  auto from_crlf = structure_from(replace_all(lf, "\n", "\r\n"), &b);
  EXPECT_EQ(dump_state(*from_lf), dump_state(*from_crlf));
  EXPECT_EQ(b.alerts, "");
}

// Files from old systems end their lines with a carriage return alone. They used to read as
// one long line: 30 of the sample's 484 synapses and no cell types, with only "end tag
// missing" said. A lone carriage return is now a line end, and the reading says so.
TEST(BadBytes, CarriageReturnsAloneAreLineEndsAndAreNamed) {
  for (const char* name : {"struc01.zub", "param01.zub"}) {
    SCOPED_TRACE(name);
    const std::string lf = testing::read_file(testing::sample(name));
    const long lines = static_cast<long>(std::count(lf.begin(), lf.end(), '\n'));
    const std::string said = format(
        "\n%ld line ends are a carriage return alone (an old Mac file?): taken as line ends",
        lines);
    // CR alone everywhere, and mixed with CR LF and LF (each CR LF is one line end).
    std::string mixed;
    int k = 0;
    for (char c : lf) {
      if (c != '\n') mixed += c;
      else mixed += k++ % 3 == 0 ? "\r" : k % 3 == 2 ? "\r\n" : "\n";
    }
    const long lone = (lines + 2) / 3;
    for (const auto& [text, expected] :
         {std::pair{replace_all(lf, "\n", "\r"), said},
          std::pair{mixed, format("\n%ld line ends are a carriage return alone (an old Mac "
                                  "file?): taken as line ends", lone)}}) {
      RecordingConsole plain, old;
      if (std::string(name) == "struc01.zub") {
        auto a = structure_from(lf, &plain);
        auto b = structure_from(text, &old);
        EXPECT_EQ(dump_state(*a), dump_state(*b));
      } else {
        Params a, b;
        TextReader in_a(lf), in_b(text);
        read_params(in_a, a, plain);
        read_params(in_b, b, old);
        EXPECT_EQ(format_params(a), format_params(b));
        EXPECT_EQ(plain.texts, old.texts);  // the echo too
      }
      EXPECT_EQ(plain.alerts, "");
      EXPECT_EQ(old.alerts, expected);
    }
  }
  // A run names the line ends on standard error, not only the count of findings.
  const std::string dir = testing::fresh_dir("carriage_returns_alone");
  testing::write_file(dir + "/s.zub",
                      replace_all(testing::read_file(testing::sample("struc01.zub")), "\n", "\r"));
  const testing::BatchResult r = testing::run_batch(
      {"--struc", "s.zub", "--param", testing::sample("param01.zub"), "--generations", "3"}, dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("frognet-batch: s.zub: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" line ends are a carriage return alone (an old Mac file?): taken as "
                       "line ends\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("end tag"), std::string::npos) << r.err;
}

// A pain range one past the last cell ("90 100", an off-by-one in a stored file) was
// refused whole: the network had no pain cells. It is clipped to the cells that exist, and
// a run, the dump and --check all tell it.
TEST(RangesPastTheLastCell, AreClippedAndTheRunAndTheCheckSaySo) {
  const std::string dir = testing::fresh_dir("ranges_past_the_last_cell");
  testing::write_file(dir + "/s.zub",
                      replace_all(testing::read_file(testing::sample("struc01.zub")),
                                  ">PAIN--------- 60 65", ">PAIN--------- 90 100"));
  const std::string said =
      ">PAIN---------: the range 90 100 reaches past the cells 0-99: clipped to 90 99";
  testing::BatchResult r = testing::run_batch(
      {"--struc", "s.zub", "--param", testing::sample("param01.zub"), "--generations", "3",
       "--state", "d.json"}, dir);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "frognet-batch: s.zub: " + said +
                       "\nfrognet-batch: s.zub: 1 line passed over (frognet-batch --check s.zub)\n");
  const std::string dump = testing::read_file(dir + "/d.json");
  EXPECT_NE(dump.find("\"PAINb\":90"), std::string::npos);
  EXPECT_NE(dump.find("\"PAINe\":99"), std::string::npos);
  r = testing::run_batch({"--check", "s.zub"}, dir);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("s.zub:28: " + said + "\n"), std::string::npos) << r.out;
}

// A file saved by a Windows editor with a byte order mark reads as the same file without
// it: the first section is no longer lost. Only at the very start is the mark skipped.
TEST(BadBytes, ByteOrderMarkAtTheStartIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string struc = testing::read_file(testing::sample("struc01.zub"));
  RecordingConsole a, b;
  auto plain = structure_from(struc, &a);
  auto marked = structure_from(bom + struc, &b);
  EXPECT_EQ(dump_state(*plain), dump_state(*marked));
  EXPECT_EQ(b.alerts, "");

  auto p = cold_system();
  TextReader in(bom + ">ATP----------\n 0.5\n>end.---------\n");
  RecordingConsole con;
  read_params(in, p->params, con);
  EXPECT_EQ(p->params.ATP, 0.5);

  RecordingConsole c;
  auto later = structure_from(">Eeg0--------- 1 2\n" + bom + ">Eeg1--------- 3 4\n", &c);
  EXPECT_EQ(later->disp.EegE[0], 2);
  EXPECT_EQ(later->disp.EegE[1], -1);  // a mark inside the file is text: the tag is not seen
}

TEST(BadBytes, ByteZeroAndBinaryNoiseAreTextLikeAnyOther) {
  // A byte 0 inside a number ends it; noise between the sections is skipped as text; the
  // sections after it are read.
  std::string noise;
  for (int b = 0; b < 256; ++b) noise += static_cast<char>(b == '>' ? 0 : b);
  const std::string text = std::string(">Eeg0--------- 1 2") + '\0' + "3\n" + noise + "\n" +
                           ">Eeg1--------- 4 5\n>end.---------\n";
  RecordingConsole con;
  auto s = structure_from(text, &con);
  EXPECT_EQ(s->disp.EegB[0], 1);
  EXPECT_EQ(s->disp.EegE[0], 2);
  EXPECT_EQ(s->disp.EegB[1], 4);
  EXPECT_EQ(s->disp.EegE[1], 5);
  EXPECT_EQ(invariants::structure(*s), "");

  Params p;
  TextReader in(std::string(">ATP----------\n0.5") + '\0' + "7\n" + noise +
                "\n>LAC----------\n0.25\n");
  RecordingConsole quiet;
  read_params(in, p, quiet);
  EXPECT_EQ(p.ATP, 0.5);
  EXPECT_EQ(p.LAC, 0.25);
  // The noise's one carriage return alone ends a line, and is the only thing said.
  EXPECT_EQ(quiet.alerts,
            "\n1 line end is a carriage return alone (an old Mac file?): taken as a line end");
}

TEST(BadBytes, EmptyFileChangesNothing) {
  RecordingConsole con;
  auto s = structure_from("", &con);
  EXPECT_EQ(dump_state(*s), dump_state(*cold_system()));
  EXPECT_EQ(con.alerts, "\n\aend tag >end.--------- missing: the file ended before it");
  Params p;
  const std::string before = format_params(p);
  TextReader in("");
  EXPECT_EQ(read_params(in, p, con), 0);
  EXPECT_EQ(format_params(p), before);
}

// --- Typed answers ---------------------------------------------------------------------------

// A typed file name keeps its first 255 characters, the longest name a directory holds.
TEST(TypedAnswers, FileNameOf300CharactersIsCutTo255) {
  const std::string dir = testing::fresh_dir("long_name");
  const std::string name(255, 'f');
  testing::write_file(dir + "/" + name, ">Eeg0--------- 1 2\n>end.---------\n");
  const auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  testing::TestScreen t;
  t.type("x" + std::string(300, 'f'));
  t.key(KEY_RETURN);
  t.type(" ");  // the end of the data
  auto s = cold_system();
  const int result = struc_file(t.screen, *s);
  std::filesystem::current_path(old);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(s->disp.EegE[0], 2);
}

TEST(TypedAnswers, WarmResetSeeds) {
  struct Case {
    const char* typed;
    bool resets;
    int seed;  // the seed afterwards
  } cases[] = {
      {"777", true, 777},      {"0", true, 0},           {"32767", true, 32767},
      {"abc", true, 0},        // no number: read as 0, which is a seed
      {"-5", false, 345},      {"32768", false, 345},    {"99999999999", false, 345},
  };
  for (const Case& c : cases) {
    testing::TestScreen t;
    auto s = cold_system();
    finish_start_up(t.screen, *s);
    s->Gen = 5;
    t.key(' ');
    t.type(c.typed);
    t.key(KEY_RETURN);
    warm_reset(t.screen, *s);
    EXPECT_EQ(s->gen.SEED, c.seed) << c.typed;
    EXPECT_EQ(s->Gen, c.resets ? 0 : 5) << c.typed;
    EXPECT_EQ(t.row(1).find("refused: a seed is 0 to 32767; nothing reset") != std::string::npos,
              !c.resets)
        << c.typed << ": " << t.row(1);
  }
}

}  // namespace
}  // namespace frognet
