// Runs that explain themselves, driven through frognet-batch: the file checker's output and
// exit status, the one-line notice of a run whose files had findings, the summary file, and
// --generations together with a key script.

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <regex>
#include <string>
#include <vector>

#include "model/compute.h"
#include "io/console.h"
#include "programs/summary_line.h"
#include "platform/cell_update_choice.h"
#include "support/batch_run.h"
#include "support/json.h"

namespace frognet {
namespace {

using testing::BatchResult;
using nlohmann::json;
using testing::run_batch;
using testing::sample;

// The directory is named after the running test alone, without its suite, so tests using this
// helper need different names even across suites. It can be called only while a test runs: outside
// one, current_test_info() returns null.
std::string test_dir() {
  return testing::fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
}

// The sample parameter file with a tag one dash short and an unreadable half-life.
std::string damaged_parameters() {
  // Both replacements cover the 14 characters of a full tag. If the sample lost one of these tags,
  // find would give npos and replace would throw, so the damage can't silently fail to happen.
  std::string t = testing::read_file(sample("param01.zub"));
  t.replace(t.find(">NT_TH--------"), 14, ">NT_TH-------");
  // The tag stays whole and a line " ten" is put right below it, ahead of the sample's own value.
  // The two added line ends move everything after it down by two lines, which the line numbers
  // expected from --check depend on.
  t.replace(t.find(">HL_AUX-------"), 14, ">HL_AUX-------\n ten\n");
  return t;
}

// sha256sum's digest of a file, as a second opinion on the summary's.
std::string sha256sum(const std::string& path) {
  std::string cmd = "sha256sum '" + path + "'";
  FILE* p = popen(cmd.c_str(), "r");
  char buf[65] = {};
  // sha256sum prints the 64 hex digits first and the file name after them, so reading 64 bytes
  // takes the digest alone. If the command can't be started the result is empty, and a comparison
  // with a real digest fails.
  const size_t n = p ? std::fread(buf, 1, 64, p) : 0;
  if (p) pclose(p);
  return std::string(buf, n);
}

// The exit status sums up all the files of one call: 0 with no findings, 1 with findings, 2 if a
// file can't be read. The last case has both a finding in junk.zub and a missing file, and 2 wins;
// the sample named after the missing file is still checked.
TEST(BatchCheck, ListsFindingsAndTellsByItsExitStatus) {
  const std::string dir = test_dir();
  testing::write_file(dir + "/bad.zub", damaged_parameters());
  testing::write_file(dir + "/junk.zub", "nothing to see\n");
  struct Case {
    std::vector<std::string> files;
    int exit_code;
    std::vector<std::string> out;  // lines of standard output, in order
    std::string err;
  };
  // The two damages in bad.zub give three findings: the value "ten" is one, and the shortened tag
  // counts twice, once as an unknown tag on its line and once as a section that is absent. The
  // absent section has no line number and comes last.
  const Case cases[] = {
      {{sample("struc01.zub"), sample("param01.zub")}, 0,
       {sample("struc01.zub") + ": structure file, nothing passed over",
        sample("param01.zub") + ": parameter file, nothing passed over"}, ""},
      {{"bad.zub"}, 1,
       {"bad.zub: parameter file, 3 findings",
        "bad.zub:32: >HL_AUX-------: value 1 of 1 unreadable (\"ten\"): it keeps what it held",
        "bad.zub:47: \">NT_TH-------\" is no parameter file tag (did you mean \">NT_TH--------\"?): "
        "line passed over",
        "bad.zub: no \">NT_TH--------\" section: what it sets keeps its value"}, ""},
      {{"junk.zub", "missing.zub", sample("param01.zub")}, 2,
       {"junk.zub: no structure or parameter file, 1 finding",
        "junk.zub: no structure file or parameter file section at all: nothing would be read",
        sample("param01.zub") + ": parameter file, nothing passed over"},
       "frognet-batch: cannot read \"missing.zub\": No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files[0]);
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    BatchResult r = run_batch(args, dir);
    EXPECT_EQ(r.exit_code, c.exit_code);
    // The whole output is compared, not searched, so an extra line, a missing one or a changed
    // order fails the case.
    std::string expected;
    for (const std::string& line : c.out) expected += line + "\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, c.err);
  }
  BatchResult r = run_batch({"--check"}, dir);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.err, "frognet-batch: --check needs the files to check (see --help)\n");
  // The same bad.zub gives status 1 when checked alone. Status 2 here shows that --check together
  // with a run option is refused.
  r = run_batch({"--generations", "5", "--check", "bad.zub"}, dir);
  EXPECT_EQ(r.exit_code, 2);
}

// Three runs: clean samples leave standard error empty, a damaged parameter file adds exactly one
// line, and swapped files are each named for what they look like.
TEST(BatchRunNotices, OneLinePerFileWithFindingsAndSwappedFilesNamed) {
  const std::string dir = test_dir();
  testing::write_file(dir + "/p.zub", damaged_parameters());
  BatchResult r = run_batch({"--struc", sample("struc01.zub"), "--param", sample("param01.zub"),
                             "--generations", "10"}, dir);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");  // the samples are clean
  r = run_batch({"--struc", sample("struc01.zub"), "--param", "p.zub", "--generations", "10"}, dir);
  // Prefixed as every other message of the program.
  EXPECT_EQ(r.err, "frognet-batch: p.zub: 3 lines passed over (frognet-batch --check p.zub)\n");
  r = run_batch({"--struc", sample("param01.zub"), "--param", sample("struc01.zub"),
                 "--generations", "10"}, dir);
  EXPECT_NE(r.err.find("frognet-batch: " + sample("param01.zub") +
                       ": this looks like a parameter file, not a structure file (--struc and "
                       "--param swapped?)\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(sample("struc01.zub") + ": this looks like a structure file, not a "
                       "parameter file"), std::string::npos) << r.err;
  // The number in front of " lines passed over" is left open, so the search starts behind it and
  // the steps below go back to the start of that line to check its prefix.
  const size_t notice = r.err.find(" lines passed over (frognet-batch --check " + sample("struc01.zub") + ")");
  ASSERT_NE(notice, std::string::npos) << r.err;
  // With no line end before the notice, rfind returns npos, the largest size_t, and adding 1 wraps
  // round to 0.
  const size_t line_start = r.err.rfind('\n', notice) + 1;  // 0 for the first line
  const std::string prefix = "frognet-batch: " + sample("struc01.zub") + ": ";
  EXPECT_EQ(r.err.substr(line_start, prefix.size()), prefix) << r.err;
}

// The summary file is held against three other sources: the arguments given here, sha256sum's
// digests, and the text the same run printed. The shorter runs at the end cover the other exit
// reasons and inputs.
TEST(BatchSummary, FileHoldsTheRunItsInputsAndEveryFigure) {
  const std::string dir = test_dir();
  testing::write_file(dir + "/keys.txt", "1{wait}{esc}");
  const std::vector<std::string> args = {"--struc", sample("struc01.zub"), "--param",
                                         sample("param01.zub"), "--seed", "7", "--generations",
                                         "300", "--keys-file", "keys.txt", "--summary", "sum.json"};
  BatchResult r = run_batch(args, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json j;
  std::string error;
  ASSERT_TRUE(testing::parse_json(testing::read_file(dir + "/sum.json"), &j, &error)) << error;
  EXPECT_EQ(j["frognet_version"].get<std::string>(), FROGNET_VERSION);
  // The list has one entry more than args because entry 0 stands before the arguments; they are
  // therefore compared from entry 1 on.
  ASSERT_EQ(j["command_line"].size(), args.size() + 1);
  for (size_t i = 0; i < args.size(); ++i) EXPECT_EQ(j["command_line"][i + 1].get<std::string>(), args[i]);
  json& in = j["inputs"];
  ASSERT_EQ(in.size(), 3u);
  const char* roles[] = {"structure", "parameters", "key script"};
  const std::string paths[] = {sample("struc01.zub"), sample("param01.zub"), "keys.txt"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(in[i]["role"].get<std::string>(), roles[i]);
    EXPECT_EQ(in[i]["path"].get<std::string>(), paths[i]);
    // The summary keeps the path as it was given, so "keys.txt" is relative to the run's
    // directory. This process works elsewhere and needs dir in front to find the same file.
    EXPECT_EQ(in[i]["sha256"].get<std::string>(), sha256sum(i < 2 ? paths[i] : dir + "/keys.txt"));
    EXPECT_EQ(in[i]["findings"].get<long long>(), 0);
  }
  EXPECT_EQ(j["seed"].get<long long>(), 7);
  EXPECT_EQ(j["generations_asked"].get<long long>(), 300);
  // The 300 generations, then the script's "1": ten more, and Esc.
  EXPECT_EQ(j["generations_done"].get<long long>(), 310);
  EXPECT_EQ(j["exit_reason"].get<std::string>(), "Esc in the key menu");
  // Here as in the program: the suite may be run with FROGNET_CELL_UPDATE=step-by-step.
  ASSERT_EQ(cell_update_from_environment(), "");
  EXPECT_EQ(j["instruction_set"].get<std::string>(), compute_target());
  // Has to stay below the comparison, which needs the choice taken from the environment.
  choose_cell_update("vector");
  const std::regex utc("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ");
  EXPECT_TRUE(std::regex_match(j["start_time"].get<std::string>(), utc)) << j["start_time"].get<std::string>();
  EXPECT_TRUE(std::regex_match(j["end_time"].get<std::string>(), utc)) << j["end_time"].get<std::string>();
  // Comparing the strings compares the times, since the form checked above has fixed widths and
  // runs from the year down to the seconds.
  EXPECT_LE(j["start_time"].get<std::string>(), j["end_time"].get<std::string>());
  json& f = j["figures"];
  EXPECT_EQ(f["generations"].get<long long>(), 310);
  // The same figures as the printed summary.
  const std::string printed = format(
      "%lld generations in", f["generations"].get<long long>());
  // rfind with position 0 can match only at the very start, so this asks whether the output begins
  // with these words.
  EXPECT_EQ(r.out.rfind(printed, 0), 0u) << r.out;
  // The wording follows the number, "1 time" but "2 times", so the sentence built below matches
  // the printed one whatever the figures are.
  auto times = [](long long n) { return counted(n, "time", "times"); };
  // The sentence is rebuilt from the file's figures and then looked for in the printed text, so
  // the two can't drift apart unnoticed. The temporary strings behind the c_str() calls live until
  // the whole statement ends, long enough for format to read them.
  const std::string moves = format("the frog moved %s, turned %s left and %s right, collided %s "
                                   "and used up %s; %s", times(f["moves"].get<long long>()).c_str(),
                                   times(f["left_turns"].get<long long>()).c_str(),
                                   times(f["right_turns"].get<long long>()).c_str(),
                                   times(f["collisions"].get<long long>()).c_str(),
                                   counted(f["rewards"].get<long long>(), "rewarding square",
                                           "rewarding squares").c_str(),
                                   counted(f["grown_synapses"].get<long long>(), "synapse",
                                           "synapses").c_str());
  EXPECT_NE(r.out.find(moves), std::string::npos) << r.out << "\n" << moves;
  EXPECT_NE(r.out.find(format("%.1f%% of the cells fired", f["fired_percent"].get<double>())),
            std::string::npos) << r.out;
  // Agreement alone would also hold if every figure were 0. These two lines make sure the frog
  // really moved.
  EXPECT_GT(f["moves"].get<long long>(), 0);
  EXPECT_GT(f["squares_visited"].get<long long>(), 1);
  // Stops the test on a wrong size, before the loop reads entries 0 to 3.
  ASSERT_EQ(f["eeg_active_percent"].size(), 4u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_GE(f["eeg_active_percent"][k].get<double>(), 0.0);
    EXPECT_LE(f["eeg_active_percent"][k].get<double>(), 100.0);
  }

  // A script given on the command line has no path; the reasons for other ends.
  r = run_batch({"--struc", sample("struc01.zub"), "--param", sample("param01.zub"),
                 "--generations", "20", "--summary", "g.json"}, dir);
  ASSERT_TRUE(testing::parse_json(testing::read_file(dir + "/g.json"), &j, &error)) << error;
  EXPECT_EQ(j["exit_reason"].get<std::string>(), "generations done");
  // No --seed was given, so this is the seed a run has without one.
  EXPECT_EQ(j["seed"].get<long long>(), 345);
  EXPECT_EQ(j["inputs"].size(), 2u);
  r = run_batch({"--struc", sample("struc01.zub"), "--param", sample("param01.zub"),
                 "--keys", "2{wait}", "--summary", "k.json"}, dir);
  ASSERT_TRUE(testing::parse_json(testing::read_file(dir + "/k.json"), &j, &error)) << error;
  EXPECT_EQ(j["exit_reason"].get<std::string>(), "key script used up");
  // No --generations here: all 250 come from the script's key "2".
  EXPECT_EQ(j["generations_done"].get<long long>(), 250);
  EXPECT_TRUE(j["inputs"][2]["path"].is_null());
  // Without a path there is no file to hand to sha256sum, so only the length of the digest is
  // checked, 64 hex digits.
  EXPECT_EQ(j["inputs"][2]["sha256"].get<std::string>().size(), 64u);
  r = run_batch({"--keys", "q", "--summary", "q.json"}, dir);
  ASSERT_TRUE(testing::parse_json(testing::read_file(dir + "/q.json"), &j, &error)) << error;
  EXPECT_EQ(j["exit_reason"].get<std::string>(), "quit in a file dialog");
  EXPECT_EQ(j["generations_done"].get<long long>(), 0);
  // The session was quit before any file was chosen, so the script itself is the only input
  // listed.
  ASSERT_EQ(j["inputs"].size(), 1u);
  EXPECT_EQ(j["inputs"][0]["role"].get<std::string>(), "key script");
}

// UTC "YYYY-MM-DDThh:mm:ssZ" as seconds since 1970.
long long utc_seconds(const std::string& t) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // Fewer than six numbers gives -1, which callers can tell from any time since 1970.
  if (std::sscanf(t.c_str(), "%d-%d-%dT%d:%d:%dZ", &y, &mo, &d, &h, &mi, &s) != 6) return -1;
  std::tm tm{};
  // std::tm counts years from 1900 and months from 0: 1970-01-01T00:00:00Z becomes year 70, month
  // 0, day 1, and gives 0 seconds.
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d;
  tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  // timegm reads the fields as UTC; mktime would take them as local time and shift the result by
  // the zone of the machine.
  return static_cast<long long>(timegm(&tm));
}

// Sessions that end in a file dialog, before any file is read: the reason says how, and the
// seconds are those the session took, within its start and end times.
TEST(BatchSummary, SessionsEndingInAFileDialog) {
  const std::string dir = test_dir();
  struct Case {
    const char* keys;
    const char* reason;
  };
  // Without --struc and --param the script's keys answer the file dialogs first, so each script
  // stops at a different point on the way to the key menu. Running out of keys is a normal end,
  // with exit status 0.
  const Case cases[] = {
      {"q", "quit in a file dialog"},
      {"{ret}", "key script used up"},            // in the parameter file dialog
      {"{ret}{wait}{ret}", "key script used up"},  // before the key menu
      {"xstr", "key script used up"},             // typing a structure file name
  };
  for (const Case& c : cases) {
    BatchResult r = run_batch({"--keys", c.keys, "--summary", "s.json"}, dir);
    ASSERT_EQ(r.exit_code, 0) << c.keys << ": " << r.err;
    json j;
    std::string error;
    ASSERT_TRUE(testing::parse_json(testing::read_file(dir + "/s.json"), &j, &error)) << error;
    EXPECT_EQ(j["exit_reason"].get<std::string>(), c.reason) << c.keys;
    const long long start = utc_seconds(j["start_time"].get<std::string>()), end = utc_seconds(j["end_time"].get<std::string>());
    ASSERT_GE(start, 0) << j["start_time"].get<std::string>();
    EXPECT_GE(j["seconds"].get<double>(), 0.0) << c.keys;
    // The stamps hold whole seconds, so the difference can fall short by almost one: a session
    // from 10.1 to 10.9 takes 0.8 seconds while both stamps say 10. Adding 1 makes the bound hold.
    // An unreadable end time gives -1 and fails here too.
    EXPECT_LE(j["seconds"].get<double>(), static_cast<double>(end - start + 1)) << c.keys;
  }
}

TEST(BatchGenerationsWithKeys, GenerationsRunFirstThenTheScript) {
  const std::string dir = test_dir();
  // The script's first key would end a run it was typed into ("0" runs one generation, and
  // "1" ten): it waits for the key menu.
  BatchResult r = run_batch({"--struc", sample("struc01.zub"), "--param", sample("param01.zub"),
                             "--generations", "40", "--keys", "0{wait}{state a.json}1{wait}",
                             "--state", "b.json"}, dir);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  json a, b;
  std::string error;
  ASSERT_TRUE(testing::parse_json(testing::read_file(dir + "/a.json"), &a, &error)) << error;
  ASSERT_TRUE(testing::parse_json(testing::read_file(dir + "/b.json"), &b, &error)) << error;
  // The 40 generations of the option and the one of key "0" make 41 when the script writes a.json.
  // Key "1" then adds ten, so b.json, written through --state, holds 51.
  EXPECT_EQ(a["Gen"].get<long long>(), 41);
  EXPECT_EQ(b["Gen"].get<long long>(), 51);
  EXPECT_NE(r.out.find("51 generations in"), std::string::npos) << r.out;
  // Without the two files the script answers the dialogs first: the pair is refused.
  r = run_batch({"--generations", "40", "--keys", "{ret}x{ret}x1"}, dir);
  // The refusal is status 2, as for other arguments that don't go together, and the message must
  // name the two missing options.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--generations with a key script needs --struc and --param"),
            std::string::npos) << r.err;
}

}  // namespace
}  // namespace frognet
