/*
 * Checks the text form of the parameters from both ends: reading sections into a Params,
 * formatting them back, replacing the file on disk, and the load and save dialogs on top. The
 * reader tests push a string through a TextReader into read_params, then compare two results, the
 * Params and what the recording console collected. Rejected input is made visible by filling
 * fields with marker values first, so that an untouched field can be told from one read as zero.
 * The save tests each work in a directory of their own, and the dialog tests make that directory
 * the current one because the dialogs are given relative names. The dialogs run on keys queued
 * before the call.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ui/file_dialogs.h"
#include "model/random.h"
#include "io/param_file.h"
#include "model/error.h"
#include "support/batch_run.h"
#include "support/ordinary_user.h"
#include "support/snoop_screen.h"

namespace frognet {
namespace {

namespace fs = std::filesystem;

// Adds the cleared rows, in order, to what the base console records, so a test can compare the
// whole sequence and not just a count.
struct CountingConsole : RecordingConsole {
  std::vector<int> cleaned;
  void clean_line(int row) override { cleaned.push_back(row); }
};

std::string rep(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The value a real becomes when written with `decimals` and read back.
double as_written(double v, int decimals) {
  // Formatting rounds and strtod takes the rounded text, so this is the value a round trip should
  // give: 0.12346 with 4 decimals becomes "0.1235" and then 0.1235.
  return std::strtod(format("%1.*f", decimals, v).c_str(), nullptr);
}

// p and con live for a whole test, so a second load() adds to what the first one left. Tests that
// loop over cases assign a fresh Params before each load.
class ParamFile : public ::testing::Test {
 protected:
  int load(const std::string& text) {
    TextReader in(text);
    return read_params(in, p, con);
  }
  Params p;
  CountingConsole con;
};

TEST_F(ParamFile, OnlyTheSectionsGivenChange) {
  p.HL_PRI[2] = 9;
  p.LAC = 0.5;
  p.REF_PERc[7][14] = 0.25;
  // HL_A is set to a value of its own, not one computed from HL_AUX, so the test notices if it is
  // recomputed although no HL_AUX section was given.
  p.HL_A = 0.3;
  Params expected = p;
  expected.ATP = 0.75;
  EXPECT_EQ(load(">ATP----------\n0.75\n>end.---------\n"), 0);
  EXPECT_EQ(format_params(p), format_params(expected));
  // HL_A has no section in the saved text, so comparing the formatted strings cannot cover it.
  EXPECT_EQ(p.HL_A, 0.3);
}

TEST_F(ParamFile, ShortTagIsSkippedAndTextBehindATagIsIgnored) {
  // ">ATP" without its dashes is no tag, so the 0.5 below it goes nowhere. Behind the full LAC tag
  // the 9.9 is ignored and the value comes from the next line.
  load(">ATP\n0.5\n>LAC---------- 9.9 junk\n0.25\n>end.---------\n");
  EXPECT_EQ(p.ATP, 0.0);
  EXPECT_EQ(p.LAC, 0.25);
}

TEST_F(ParamFile, RepeatedSectionTheLastOneWins) {
  load(">STI----------\n1.5\n>HL_AUX-------\n3\n>STI----------\n2.5\n");
  EXPECT_EQ(p.STI, 2.5);
  EXPECT_EQ(p.HL_AUX, 3);
  // HL_A is derived from HL_AUX, so loading that section has to update both.
  EXPECT_EQ(p.HL_A, half_life(3));
}

TEST_F(ParamFile, ANumberThatCannotBeReadKeepsItAndTheRestOfItsSection) {
  // The 7s mark elements the reader never assigned; a zero could not be told from the default.
  for (int& v : p.HL_PRI) v = 7;
  for (int& v : p.HL_TRA) v = 7;
  for (int& v : p.HL_SEC) v = 7;
  p.STI = 0.5;
  // In the first section 10 is read and ".5" then fails, so elements 1 to 7 keep their 7. In the
  // second 40000 fails at once and nothing changes. In the third both ends of the 16-bit range are
  // accepted and -32769 ends the reading, although the numbers behind it would fit.
  load(">HL_PRI-------\n10.5 20 30 40 50 60 70 80\n"   // a real in an integer section
       ">HL_TRA-------\n40000 1 2 3 4 5 6 7\n"         // outside the 16-bit range
       ">HL_SEC------- \n-32768 32767 -32769 1 2 3 4 5\n"
       ">STI----------\n1e999\n"                       // overflows a double
       ">LAC----------\n0.25\n");
  EXPECT_EQ(std::vector<int>(p.HL_PRI, p.HL_PRI + MNT),
            (std::vector<int>{10, 7, 7, 7, 7, 7, 7, 7}));
  EXPECT_EQ(std::vector<int>(p.HL_TRA, p.HL_TRA + MNT), std::vector<int>(MNT, 7));
  EXPECT_EQ(std::vector<int>(p.HL_SEC, p.HL_SEC + MNT),
            (std::vector<int>{-32768, 32767, 7, 7, 7, 7, 7, 7}));
  EXPECT_EQ(p.STI, 0.5);
  // A bad number ends only its own section; the next tag is still found.
  EXPECT_EQ(p.LAC, 0.25);
  // The echo shows the values as they stand.
  EXPECT_NE(con.texts.find("\n>HL_PRI-------   10     7     7 "), std::string::npos);
  EXPECT_TRUE(con.alerts.empty());
}

TEST_F(ParamFile, TooFewValuesLoseNothingAfterThem) {
  // The search for a fourth integer meets the tag's ">" and must leave it unread, or the LAC
  // section would be lost.
  load(">HL_SEC-------\n1 2 3\n>LAC----------\n0.5\n");
  EXPECT_EQ(std::vector<int>(p.HL_SEC, p.HL_SEC + MNT), (std::vector<int>{1, 2, 3, 0, 0, 0, 0, 0}));
  EXPECT_EQ(p.LAC, 0.5);
}

// A failed read uses up what fscanf takes of a number that never comes: a sign, and for a
// real also a point behind it, and an exponent's "e" and its sign behind digits. A tag
// right behind them is then still recognised, in an integer section and in a real one alike.
TEST_F(ParamFile, AFailedNumberUsesUpItsSignAndPointAndTheTagBehindCounts) {
  // Each section ends in a good number and a blank, so the glued sign starts a new number that
  // never gets a digit.
  const std::vector<std::string> sections = {">HL_PRI-------\n1 ", ">NT_TH--------\n1.5 "};
  for (const std::string& section : sections) {
    for (const char* glued : {"-", "+"}) {
      p = Params();
      load(section + glued + ">ATP----------\n0.5\n");
      EXPECT_EQ(p.ATP, 0.5) << section << glued;
    }
  }
  // Each text starts a real without completing it. "1.5e+" has digits, yet it counts as unreadable
  // because its exponent has none.
  for (const char* glued : {".", "-.", "+.", "1e", "1E", "1.5e+", "-2.e-", ".5E"}) {
    p = Params();
    p.NT_TH[1] = 7;
    load(std::string(">NT_TH--------\n1.5 ") + glued + ">ATP----------\n0.5\n");
    EXPECT_EQ(p.NT_TH[0], 1.5) << glued;
    EXPECT_EQ(p.NT_TH[1], 7.0) << glued;  // not read: it keeps what it held
    EXPECT_EQ(p.ATP, 0.5) << glued;
  }
  // What does begin a number is read as before.
  load(">NT_TH--------\n-.5 +.25 .125 -0.0 1e+2>ATP----------\n0.5\n");
  EXPECT_EQ(p.NT_TH[0], -0.5);
  EXPECT_EQ(p.NT_TH[1], 0.25);
  EXPECT_EQ(p.NT_TH[2], 0.125);
  // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived.
  EXPECT_TRUE(std::signbit(p.NT_TH[3]));
  // "1e+2" touches the next tag: the ">" ends the number and still opens the ATP section.
  EXPECT_EQ(p.NT_TH[4], 100.0);
  EXPECT_EQ(p.ATP, 0.5);
}

// Reals in the file are read by the grammar of the prompts: a sign, digits, an optional
// point and exponent. Hexadecimal reals, infinities and NaNs were taken by the file reader
// (so NT_TH could load as nan); they are unreadable now, as is a real glued to a letter.
// An unreadable real keeps its value and ends its section's reading.
TEST_F(ParamFile, RealsAreDecimalOnly) {
  // value counts only where read is true; otherwise the expected result is the marker set before
  // loading.
  struct Case { const char* text; bool read; double value; };
  // Range errors differ by direction: 1e-400 underflows and is accepted as 0, while 1e400
  // overflows and is refused.
  const Case cases[] = {
      {"0.25", true, 0.25},      {"-3", true, -3.0},        {"+.5", true, 0.5},
      {"5.", true, 5.0},         {"1e3", true, 1000.0},     {"2.5E-1", true, 0.25},
      {"1e-400", true, 0.0},     {"007.5", true, 7.5},
      {"0x10", false, 0},        {"0X1P3", false, 0},       {"0x", false, 0},
      {"inf", false, 0},         {"-inf", false, 0},        {"INFINITY", false, 0},
      {"nan", false, 0},         {"-nan", false, 0},        {"nan(12)", false, 0},
      {"1.5abc", false, 0},      {"1d0", false, 0},         {"1e5x", false, 0},
      {"1ex", false, 0},         {"1e400", false, 0},       {"-1e400", false, 0},
      {"x1", false, 0},          {"-", false, 0},           {"e5", false, 0},
  };
  for (const Case& c : cases) {
    p = Params();
    p.NT_TH[0] = 9;
    p.NT_TH[1] = 8;
    load(std::string(">NT_TH--------\n") + c.text + " 0.5\n>ATP----------\n0.75\n");
    EXPECT_EQ(p.NT_TH[0], c.read ? c.value : 9.0) << c.text;
    // The 0.5 behind the tested number shows whether the section went on: it lands in element 1
    // after a good number, and after a bad one the 8 stays.
    EXPECT_EQ(p.NT_TH[1], c.read ? 0.5 : 8.0) << c.text;
    EXPECT_TRUE(std::isfinite(p.NT_TH[0])) << c.text;
    EXPECT_EQ(p.ATP, 0.75) << c.text;  // the next section is read either way
  }
}

TEST_F(ParamFile, StopTagPausesAndReadingGoesOn) {
  load(">stop--------- 5\n>ATP----------\n0.5\n>stop---------\n>end.---------\n");
  EXPECT_EQ(p.ATP, 0.5);
  // The 5 behind the first stop tag is not echoed, and ATP appears in hundredths, 0.5 as 50.
  EXPECT_EQ(con.texts,
            "\n>stop---------    press any key\n>ATP----------   50 "
            "\n>stop---------    press any key\n>end.---------\n  END OF DATA press any key");
  // Two stop tags and the end tag each wait for one key.
  EXPECT_EQ(con.keys_waited, 3);
}

TEST_F(ParamFile, EndTagWaitsAndClearsTheTextScreen) {
  EXPECT_EQ(load(">end.---------\n>ATP----------\n0.5\n"), 0);
  // Nothing behind the end tag is read, so ATP keeps its default.
  EXPECT_EQ(p.ATP, 0.0);
  std::vector<int> rows;
  for (int r = 1; r <= 31; ++r) rows.push_back(r);
  EXPECT_EQ(con.cleaned, rows);
  EXPECT_EQ(con.keys_waited, 1);
}

TEST_F(ParamFile, FileWithoutEndTagLoadsQuietly) {
  // The last number ends at the end of the text, without a newline, and still counts.
  EXPECT_EQ(load(">ATP----------\n0.5\n>LAC----------\n0.25"), 0);
  EXPECT_EQ(p.LAC, 0.25);
  EXPECT_EQ(con.texts.find("END OF DATA"), std::string::npos);
  EXPECT_EQ(con.keys_waited, 0);
  EXPECT_TRUE(con.cleaned.empty());
  EXPECT_TRUE(con.alerts.empty());
}

TEST_F(ParamFile, EchoShowsRealsInHundredthsWithTheDisplayScale) {
  // 0.29 * 100 is slightly below 29 in double, so an echo of 29 needs rounding; cutting off would
  // show 28. FOR is the exception here and is echoed as a real with two decimals.
  load(">HL_AUX-------\n12\n"
       ">NT_TH--------\n0 0 0 0.29 0 0 0 -0.29\n"
       ">FOR----------\n" + rep("0.5 ", 64) + "\n"
       ">ACTIVE-------\n" + rep("1 ", 64) + "\n"
       ">MOTOR_TH-----\n1e300\n"
       ">REF_PERn-----\n" + rep("0.29 ", 120) + "\n");
  const std::string expected =
      "\n>HL_AUX-------   12"
      "\n>NT_TH--------" + rep("    0 ", 3) + "   29 " + rep("    0 ", 3) + "  -29 " +
      "\n>FOR----------" + rep("\n         " + rep(" 0.50 ", 8), 8) +
      "\n>ACTIVE-------" + rep("\n         " + rep("    1 ", 8), 8) +
      "\n>MOTOR_TH----- 2147483647 "  // far beyond what the echo can show: its end
      "\n>REF_PERn-----" + rep(std::string("\n").append(rep("  29", 15)), 8);
  EXPECT_EQ(con.texts, expected);
  EXPECT_EQ(p.HL_A, half_life(12));
}

TEST_F(ParamFile, SavedLayout) {
  for (int t = 0; t < MNT; ++t) p.HL_PRI[t] = t + 1;
  p.HL_AUX = 5;
  p.NT_TH[0] = 0.12346;
  p.CAT[0][1] = -0.5;
  p.ACTIVE[7][0] = 1;
  p.ATP = 12.5;
  p.REF_PERn[0][0] = 0.126;
  // i8 and r8 are one row of eight zeros, as integers and as reals with four decimals; r15 is a
  // REF_PER row with two decimals.
  const std::string i8 = rep("    0 ", 8), r8 = rep(" 0.0000 ", 8), r15 = rep(" 0.00", 15);
  // The rounding shows in 0.12346 saved as 0.1235 and 0.126 as 0.13. Each matrix row ends in its
  // own newline and each tag but the last begins with one, so a blank line follows a matrix,
  // except before the end tag.
  const std::string expected =
      "\n>HL_PRI-------\n    1     2     3     4     5     6     7     8 "
      "\n>HL_TRA-------\n" + i8 +
      "\n>HL_SEC-------\n" + i8 +
      "\n>HL_AUX-------\n    5"
      "\n>NT_TH--------\n 0.1235 " + rep(" 0.0000 ", 7) +
      "\n>NT_PO--------\n" + r8 +
      "\n>FOR----------\n" + rep(r8 + "\n", 8) +
      "\n>ACTIVE-------\n" + rep(i8 + "\n", 7) + "    1 " + rep("    0 ", 7) + "\n" +
      "\n>CAT----------\n 0.0000  -0.5000 " + rep(" 0.0000 ", 6) + "\n" + rep(r8 + "\n", 7) +
      "\n>ATP----------\n 12.5000"
      "\n>LAC----------\n 0.0000"
      "\n>STI----------\n 0.0000"
      "\n>MOTOR_TH-----\n 0.0000"
      "\n>REF_PERn-----\n 0.13" + rep(" 0.00", 14) + "\n" + rep(r15 + "\n", 7) +
      "\n>REF_PERc-----\n" + rep(r15 + "\n", 8) +
      ">end.---------\n";
  EXPECT_EQ(format_params(p), expected);
}

TEST_F(ParamFile, SavedFileLoadsBackToTheWrittenPrecision) {
  Params out;
  Generator g;
  reset_generator(g);
  // A draw of 0 gives -32000 and one of 4000 gives 4000 * 16 - 32000 = 32000, which stays inside
  // the 16-bit range the reader accepts.
  auto some_int = [&] { return rnd(g, 4001) * 16 - 32000; };
  // Dividing by 37 gives decimals that do not end, so the rounding matters: 1 / 37 = 0.027027...
  // is saved as 0.0270 with four decimals and as 0.03 with two.
  auto some_real = [&] { return (rnd(g, 4001) - 2000) / 37.0; };
  for (int t = 0; t < MNT; ++t) {
    out.HL_PRI[t] = some_int();
    out.HL_TRA[t] = some_int();
    out.HL_SEC[t] = some_int();
    out.NT_TH[t] = some_real();
    out.NT_PO[t] = some_real();
    for (int u = 0; u < MNT; ++u) {
      out.FOR[t][u] = some_real();
      out.ACTIVE[t][u] = some_int();
      out.CAT[t][u] = some_real();
    }
    for (int r = 0; r < R_P_SPAN; ++r) {
      out.REF_PERn[t][r] = some_real();
      out.REF_PERc[t][r] = some_real();
    }
  }
  out.HL_AUX = 17;
  out.ATP = some_real();
  out.LAC = some_real();
  out.STI = some_real();
  out.MOTOR_TH = some_real();

  EXPECT_EQ(load(format_params(out)), 0);
  for (int t = 0; t < MNT; ++t) {
    EXPECT_EQ(p.HL_PRI[t], out.HL_PRI[t]);
    EXPECT_EQ(p.HL_TRA[t], out.HL_TRA[t]);
    EXPECT_EQ(p.HL_SEC[t], out.HL_SEC[t]);
    EXPECT_EQ(p.NT_TH[t], as_written(out.NT_TH[t], 4));
    EXPECT_EQ(p.NT_PO[t], as_written(out.NT_PO[t], 4));
    for (int u = 0; u < MNT; ++u) {
      EXPECT_EQ(p.FOR[t][u], as_written(out.FOR[t][u], 4));
      EXPECT_EQ(p.ACTIVE[t][u], out.ACTIVE[t][u]);
      EXPECT_EQ(p.CAT[t][u], as_written(out.CAT[t][u], 4));
    }
    for (int r = 0; r < R_P_SPAN; ++r) {
      EXPECT_EQ(p.REF_PERn[t][r], as_written(out.REF_PERn[t][r], 2));
      EXPECT_EQ(p.REF_PERc[t][r], as_written(out.REF_PERc[t][r], 2));
    }
  }
  EXPECT_EQ(p.HL_AUX, 17);
  EXPECT_EQ(p.HL_A, half_life(17));
  EXPECT_EQ(p.ATP, as_written(out.ATP, 4));
  EXPECT_EQ(p.LAC, as_written(out.LAC, 4));
  EXPECT_EQ(p.STI, as_written(out.STI, 4));
  EXPECT_EQ(p.MOTOR_TH, as_written(out.MOTOR_TH, 4));
  // Values already rounded by one save format to the same text again, so repeated saving and
  // loading does not drift.
  EXPECT_EQ(format_params(p), format_params(out));
}

TEST_F(ParamFile, SampleFileFillsEverySectionAndSavesBackTheSame) {
  TextReader in = TextReader::load_file(testing::sample("param01.zub"));
  EXPECT_EQ(read_params(in, p, con), 0);
  EXPECT_TRUE(con.alerts.empty());
  for (const char* tag : {">HL_PRI", ">HL_TRA", ">HL_SEC", ">HL_AUX", ">NT_TH", ">NT_PO", ">FOR",
                          ">ACTIVE", ">CAT", ">ATP", ">LAC", ">STI", ">MOTOR_TH", ">REF_PERn",
                          ">REF_PERc", ">end."})
    EXPECT_NE(con.texts.find(std::string("\n") + tag), std::string::npos) << tag;
  Params again;
  TextReader saved(format_params(p));
  // A console of its own keeps the second reading out of the texts checked above.
  RecordingConsole quiet;
  read_params(saved, again, quiet);
  EXPECT_EQ(format_params(again), format_params(p));
  EXPECT_GT(p.STI, 0.0);  // the frog sees and moves
}

// Saving, in a directory of its own.
class ParamSave : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the running test, so tests do not see each other's files.
    dir = testing::fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path = dir + "/param01.zub";
    p.ATP = 0.5;
  }
  // Shows leftovers such as a temporary file beside the target. Directory order is unspecified, so
  // a comparison with more than one name would need sorting.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    return names;
  }
  // Saves `p` both ways, the one without exceptions first; they must agree on the outcome
  // and the reason, and the FileError names the file. True when saved.
  bool save(const std::string& to) {
    // When this first save succeeds, the throwing one below replaces the file a second time.
    std::string why;
    const bool quiet = save_params_if_writable(to, p, &why);
    try {
      save_params(to, p);
    } catch (const FileError& e) {
      EXPECT_FALSE(quiet) << to;
      EXPECT_EQ(e.path(), to);
      EXPECT_FALSE(e.reason().empty());
      EXPECT_EQ(e.reason(), why);
      EXPECT_EQ(std::string(e.what()), "cannot write \"" + to + "\": " + why);
      return false;
    }
    EXPECT_TRUE(quiet) << to << ": " << why;
    return true;
  }
  std::string dir, path;
  Params p;
};

TEST_F(ParamSave, ReplacesTheFileAndKeepsItsPermissions) {
  testing::write_file(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(save(path));
  EXPECT_EQ(testing::read_file(path), format_params(p));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(entries(), std::vector<std::string>{"param01.zub"});
}

TEST_F(ParamSave, FailedWriteLeavesTheOldFileIntact) {
  testing::write_file(path, "old contents");
  // A file size limit makes the writes fail part way, also for root.
  struct rlimit old_limit {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Passing the size limit raises SIGXFSZ, which ends the process by default. Ignoring it makes
  // the write fail with an error instead, so this must come before the limit is lowered.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  // 100 bytes is far less than the formatted parameters need. Only the soft limit changes, so it
  // can be raised again without privileges.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = save(path);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // The handler comes back after the limit, so the default action is never in force while the
  // limit is low.
  std::signal(SIGXFSZ, old_handler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(testing::read_file(path), "old contents");
  EXPECT_EQ(entries(), std::vector<std::string>{"param01.zub"});
}

TEST_F(ParamSave, ReadOnlyFileIsNotReplaced) {
  testing::write_file(path, "old contents");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);  // the directory itself would allow a rename
  bool saved = true;
  {
    // Root passes permission checks, so the save runs as an ordinary user, for this block only;
    // the checks below run as before.
    testing::AsOrdinaryUser user;
    saved = save(path);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(testing::read_file(path), "old contents");
  EXPECT_EQ(entries(), std::vector<std::string>{"param01.zub"});
}

TEST_F(ParamSave, NoDirectoryNoFile) {
  EXPECT_FALSE(save(dir + "/missing/param01.zub"));
  EXPECT_FALSE(save(dir));  // a directory is no file to replace
}

// The dialogs, run in a directory of their own.
class ParamDialog : public ParamSave {
 protected:
  void SetUp() override {
    // The base creates the directory that is entered below, so it has to run first.
    ParamSave::SetUp();
    old_ = fs::current_path();
    fs::current_path(dir);
    s = std::make_unique<System>();
  }
  // The current directory belongs to the whole process, so it is put back for the tests that
  // follow.
  void TearDown() override { fs::current_path(old_); }
  // Keys are queued here before params_file runs, and the dialog takes them in order.
  testing::SnoopScreen t;
  std::unique_ptr<System> s;
  fs::path old_;
};

TEST_F(ParamDialog, LoadWithReturnOrATypedNameAndQuitWithEitherQ) {
  testing::write_file("param01.zub", ">ATP----------\n0.5\n>end.---------\n");
  testing::write_file("other.zub", ">LAC----------\n0.25\n>end.---------\n");
  t.type("Q");
  // With 1 as last argument the dialog loads, with 0 it saves. It returns 1 when the user quits
  // and 0 when the work is done.
  EXPECT_EQ(params_file(t.screen, *s, 1), 1);
  EXPECT_EQ(t.row(3), "[RETURN]->load param01.zub   [q]->quit   [any letter]->type a file name");
  t.type("q");
  EXPECT_EQ(params_file(t.screen, *s, 1), 1);

  t.key(KEY_RETURN);
  // The x answers the "press any key" wait of the file's end tag.
  t.type("x");
  EXPECT_EQ(params_file(t.screen, *s, 1), 0);
  EXPECT_EQ(s->params.ATP, 0.5);

  // The first letter only chooses typing a name and is not part of it: "anone.zub" asks for
  // none.zub, which does not exist, and the b then starts a new try with other.zub.
  t.type("anone.zub");
  t.key(KEY_RETURN);
  t.type("bother.zub");
  t.key(KEY_RETURN);
  t.type("x");
  EXPECT_EQ(params_file(t.screen, *s, 1), 0);
  EXPECT_EQ(s->params.LAC, 0.25);
  // Return has been pressed for the default file, for none.zub and for other.zub, so index 2 is
  // the third.
  const auto& second = t.backend.screens_at_return.at(2);  // when "other.zub" is taken
  std::string shown;
  for (const auto& row : second) shown += row + "|";
  EXPECT_NE(shown.find("can't find data file \"none.zub\""), std::string::npos);
  EXPECT_NE(shown.find("please type [file name] [RETURN]  other.zub"), std::string::npos);
}

TEST_F(ParamDialog, ReadOnlyFileLoads) {
  testing::write_file("param01.zub", ">ATP----------\n0.5\n>end.---------\n");
  ASSERT_EQ(::chmod("param01.zub", 0444), 0);
  t.key(KEY_RETURN);
  t.type("x");
  // Taken only after the files are prepared, and given up at the end of the test body, before
  // TearDown.
  testing::AsOrdinaryUser user;
  EXPECT_EQ(params_file(t.screen, *s, 1), 0);
  EXPECT_EQ(s->params.ATP, 0.5);
}

TEST_F(ParamDialog, SaveAsTheDefaultRedrawsTheMenuLine) {
  s->params.STI = 0.75;
  s->disp.DispUp = 'C';
  t.key(KEY_RETURN);
  EXPECT_EQ(params_file(t.screen, *s, 0), 0);
  EXPECT_EQ(testing::read_file("param01.zub"), format_params(s->params));
  EXPECT_EQ(t.backend.answered.at(0),
            "[RETURN]->save as param01.zub   [q]->quit   [any letter]->type a file name");
  EXPECT_NE(t.row(1).find("cat"), std::string::npos);  // the menu line, "C" shown in lower case
}

TEST_F(ParamDialog, FailedSaveSaysSoForTwoSecondsAndAsksAgain) {
  testing::write_file("param01.zub", "old contents");
  // The a chooses typing, so the name is nodir/p.zub, in a directory that does not exist. The Q
  // further down answers the prompt that comes back after the failure.
  t.type("anodir/p.zub");
  t.key(KEY_RETURN);
  t.type("Q");
  EXPECT_EQ(params_file(t.screen, *s, 0), 1);
  EXPECT_EQ(t.backend.answered.at(0), "please type [file name] [RETURN]  nodir/p.zub");
  EXPECT_EQ(t.backend.paused, std::vector<std::string>{"can't save file \"nodir/p.zub\""});
  EXPECT_EQ(t.backend.pauses_ms, 2000);
  // The backend hears why, for a session that nobody watches to report it.
  EXPECT_EQ(t.backend.saves_failed,
            std::vector<std::string>{"cannot write \"nodir/p.zub\": cannot create a file in \"nodir\": No such file or directory"});
  EXPECT_EQ(t.row(1), "[RETURN]->save as param01.zub   [q]->quit   [any letter]->type a file name");
  // A failed save under another name leaves the default file alone.
  EXPECT_EQ(testing::read_file("param01.zub"), "old contents");
}

}  // namespace
}  // namespace frognet
