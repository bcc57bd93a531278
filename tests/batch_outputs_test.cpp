// What frognet-batch writes, and how it ends, when outputs cannot be written, name its
// inputs, fill the disk, or the run is interrupted; inputs that are not files; very large
// key scripts. docs/bad-inputs.md tables these with the other bad inputs.

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/batch_process.h"
#include "support/batch_run.h"
#include "support/file_systems.h"
#include "support/json.h"

namespace frognet {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

// A run that must be refused: its arguments and what the message says.
struct RefusedRun {
  // run() puts these after the two input options. The test of inputs that are not regular files
  // starts the process itself and passes them as they are, so its cases name their own inputs.
  std::vector<std::string> args;
  // A part of standard error, looked up with find(), so a case can leave out words that vary, such
  // as the random part of a path.
  const char* says;
};

// Gives a test its own directory, named after the test, with copies of the two sample files. The
// tests may rename these copies or offer them as outputs without touching the samples.
class BatchOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing::fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::copy_file(testing::sample("struc01.zub"), dir_ + "/struc01.zub");
    fs::copy_file(testing::sample("param01.zub"), dir_ + "/param01.zub");
    // The bytes before any run, to show later that a refused run left its inputs as they were.
    struc_ = read_file(dir_ + "/struc01.zub");
    param_ = read_file(dir_ + "/param01.zub");
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  // Sets p's arguments and directory, overwriting what the caller put there. The other fields,
  // such as the signal, the memory limit or the standard output path, pass through. File names in
  // args are relative to dir_, which is why path() finds the results.
  testing::ProcessResult run(std::vector<std::string> args, testing::BatchProcess p = {}) {
    p.args = {"--struc", "struc01.zub", "--param", "param01.zub"};
    p.args.insert(p.args.end(), args.begin(), args.end());
    p.dir = dir_;
    return testing::run_batch_process(p);
  }
  // Looks in dir_ only. A test that writes to a TinyFs has to count the strays there separately.
  int temporaries() const { return testing::files_starting_with(dir_, ".frognet-"); }

  std::string dir_, struc_, param_;
};

// The generation numbers in the first column of a CSV export, each row checked whole.
std::vector<long long> row_generations(const std::string& csv, int fields) {
  std::vector<long long> gens;
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    // A row of n fields has n - 1 commas: the EEG export's 5 fields (gen, eeg0 to eeg3) need 4.
    const long commas = std::count(line.begin(), line.end(), ',');
    EXPECT_EQ(commas, fields - 1) << "a cut row: \"" << line << "\"";
    // stoll stops at the first character that is no digit, so "12,0,0,0,0" gives 12. It throws if
    // the row does not begin with a number.
    gens.push_back(std::stoll(line));
  }
  // getline returns a last line without its newline like any other, and a cut inside the last
  // field leaves the comma count right, so only this check sees it. An empty export passes and
  // gives an empty list.
  EXPECT_TRUE(csv.empty() || csv.back() == '\n') << "the export ends inside a row";
  return gens;
}

// The generation count stored in a dump. The check on parsing is an EXPECT because gtest's ASSERT
// macros return without a value and so do not fit a function that returns one.
long long state_generation(const std::string& path) {
  nlohmann::json j;
  std::string error;
  EXPECT_TRUE(testing::parse_json(read_file(path), &j, &error)) << path << ": " << error;
  return j["Gen"].get<long long>();
}

TEST_F(BatchOutputs, OutputThatIsAnInputIsRefusedBeforeAnythingIsRead) {
  // A relative link target is resolved from the link's own directory, so this leads to
  // dir_/struc01.zub.
  fs::create_symlink("struc01.zub", path("struc.link"));
  // A hard link has no target to follow and its name differs: only the identity of the file
  // (device and inode) shows that it is the parameter file.
  fs::create_hard_link(path("param01.zub"), path("param.hard"));
  // Made for all the cases, not only the two that use it as key script and output, since the loop
  // reads it back after each run.
  write_file(path("keys.txt"), "0{esc}");
  // The inputs are named by the same name, by links and through the parent directory, so comparing
  // the text of the names is not enough. In the pairs of outputs, e.csv does not exist yet: there
  // is no inode to compare, and "e.csv" and "./e.csv" must be matched as paths.
  const RefusedRun cases[] = {
      {{"--generations", "100", "--eeg", "param01.zub"},
       "--eeg \"param01.zub\" is the same file as the parameter file \"param01.zub\""},
      {{"--generations", "100", "--state", "struc.link"},
       "--state \"struc.link\" is the same file as the structure file \"struc01.zub\""},
      {{"--generations", "100", "--agent", "param.hard"}, "is the same file as the parameter file"},
      {{"--generations", "100", "--spikes", "../" + dir_.substr(dir_.rfind('/') + 1) + "/struc01.zub"},
       "is the same file as the structure file"},
      {{"--keys-file", "keys.txt", "--screenshot", "keys.txt"},
       "--screenshot \"keys.txt\" is the same file as the key script \"keys.txt\""},
      {{"--keys", "0{shot param01.zub}{esc}"}, "{shot} \"param01.zub\" is the same file as the parameter file"},
      {{"--keys", "0{state struc.link}{esc}"}, "{state} \"struc.link\" is the same file as the structure file"},
      {{"--generations", "100", "--eeg", "e.csv", "--agent", "./e.csv"},
       "--eeg and --agent name the same file \"./e.csv\""},
      {{"--generations", "100", "--weights", "param01.zub"},
       "--weights \"param01.zub\" is the same file as the parameter file \"param01.zub\""},
      {{"--generations", "100", "--eeg", "e.csv", "--weights", "./e.csv"},
       "--eeg and --weights name the same file \"./e.csv\""},
  };
  for (const RefusedRun& c : cases) {
    const testing::ProcessResult r = run(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n" << r.err;
    EXPECT_EQ(r.out, "") << "nothing ran";
    // Opening an output for writing would already have emptied it, so unchanged bytes show that
    // the refusal came before that.
    EXPECT_EQ(read_file(path("param01.zub")), param_) << c.says;
    EXPECT_EQ(read_file(path("struc01.zub")), struc_) << c.says;
    EXPECT_EQ(read_file(path("keys.txt")), "0{esc}") << c.says;
    EXPECT_FALSE(fs::exists(path("e.csv")));
    EXPECT_EQ(temporaries(), 0);
  }
}

TEST_F(BatchOutputs, OutputThatCannotBeWrittenIsRefusedBeforeTheRun) {
  fs::create_directories(path("adir"));
  testing::TinyFs ro("batch_outputs_read_only", 64);
  // make_read_only() is tried only on a file system that could be set up. Without one, the
  // screenshot case below falls back to a directory as its target, so the table keeps its length.
  const bool have_ro = ro.ok() && ro.make_read_only();
  const RefusedRun cases[] = {
      {{"--state", "no/such/dir/s.json"}, "cannot write --state \"no/such/dir/s.json\": the directory \"no/such/dir\": No such file or directory"},
      {{"--eeg", "adir"}, "cannot write --eeg \"adir\": Is a directory"},
      {{"--spikes", "param01.zub/x.csv"}, "cannot write --spikes \"param01.zub/x.csv\": Not a directory"},
      {{"--weights", "adir"}, "cannot write --weights \"adir\": Is a directory"},
      {{"--weights", "no/dir/w.csv", "--weights-every", "10"}, "cannot write --weights \"no/dir/w.csv\""},
      {{"--screenshot", have_ro ? ro.path("s.png") : "adir"}, have_ro ? "Read-only file system" : "Is a directory"},
      {{"--keys", "0{shot no/dir/a.png}{esc}"}, "cannot write {shot} \"no/dir/a.png\""},
  };
  if (!have_ro) std::cout << "read-only case replaced: " << ro.why_not() << "\n";
  for (const RefusedRun& c : cases) {
    std::vector<std::string> args = c.args;
    // Four billion generations cannot finish within the 5 seconds allowed below, so a refusal that
    // came only after the run would show. The case with --keys brings its own session and gets no
    // count.
    if (args[0] != "--keys") args.insert(args.end(), {"--generations", "4000000000"});
    const testing::ProcessResult r = run(args);
    EXPECT_EQ(r.exit_code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n" << r.err;
    EXPECT_EQ(r.out, "") << "nothing ran";
    EXPECT_LT(r.seconds, 5);
  }
}

TEST_F(BatchOutputs, InputsThatAreNotRegularFilesAreRefusedAtOnce) {
  // Opening a FIFO for reading normally blocks until a writer comes, and none comes here. A
  // program that just opened its input would hang.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = path("sock");
  // sun_path is a short fixed array. The size must be strictly less, so that a zero from the
  // initialised addr remains after the copied name.
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  // bind() creates the socket file. Nothing needs to listen: open() on a socket fails with ENXIO,
  // whose text is the "No such device or address" expected below.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::create_directories(path("adir"));
  const RefusedRun cases[] = {
      {{"--struc", "fifo", "--param", "param01.zub"},
       "cannot open structure file \"fifo\": a FIFO, not a regular file"},
      {{"--struc", "struc01.zub", "--param", "fifo"},
       "cannot open parameter file \"fifo\": a FIFO, not a regular file"},
      {{"--keys-file", "fifo"}, "cannot open key script \"fifo\": a FIFO, not a regular file"},
      {{"--struc", "sock", "--param", "param01.zub"}, "No such device or address"},
      {{"--struc", "struc01.zub", "--param", "/dev/null"}, "a character device, not a regular file"},
      {{"--keys-file", "adir"}, "cannot open key script \"adir\": Is a directory"},
  };
  for (const RefusedRun& c : cases) {
    // Not through run(), which would put the good --struc and --param before those of the case.
    testing::BatchProcess p;
    p.args = c.args;
    p.dir = dir_;
    // Turns a hang on the FIFO into a failed check on timed_out instead of a test that does not
    // end.
    p.time_limit_ms = 10000;
    const testing::ProcessResult r = testing::run_batch_process(p);
    EXPECT_FALSE(r.timed_out) << c.says;
    EXPECT_EQ(r.exit_code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n" << r.err;
  }
  ::close(sock);
}

TEST_F(BatchOutputs, FullDiskKeepsTheOldFileStopsTheRunAndNamesTheFile) {
  testing::TinyFs tiny("batch_outputs_full", 96);
  if (!tiny.ok()) GTEST_SKIP() << tiny.why_not();
  // An old dump, on a disk with no room left.
  const std::string old = "{\"Gen\":7}";
  // The old dump must be written before fill() takes the remaining room.
  write_file(tiny.path("s.json"), old);
  tiny.fill();

  // The run itself succeeds and only its last step fails: that is status 1, where arguments
  // refused before a run give 2.
  const testing::ProcessResult at_end = run({"--generations", "100", "--state", tiny.path("s.json")});
  EXPECT_EQ(at_end.exit_code, 1);
  EXPECT_NE(at_end.err.find("cannot write \"" + tiny.path("s.json") + "\": No space left on device"),
            std::string::npos) << at_end.err;
  // The failed save must leave the old bytes complete, neither emptied nor partly overwritten.
  EXPECT_EQ(read_file(tiny.path("s.json")), old);

  const testing::ProcessResult in_script =
      run({"--keys", "0{state " + tiny.path("s.json") + "}{shot " + tiny.path("s.png") + "}{esc}",
           "--state", "end.json"});
  // Both saves of the script fail, and both must be reported: the first failure may not hide the
  // second.
  EXPECT_EQ(in_script.exit_code, 1);
  for (const char* name : {"s.json", "s.png"})
    EXPECT_NE(in_script.err.find("cannot write \"" + tiny.path(name) + "\": No space left on device"),
              std::string::npos) << in_script.err;
  EXPECT_EQ(read_file(tiny.path("s.json")), old);
  EXPECT_FALSE(fs::exists(tiny.path("s.png")));
  // end.json lies in dir_, not on the full disk, so it can be written. The script's single "0"
  // makes one generation, hence 1.
  EXPECT_EQ(state_generation(path("end.json")), 1) << "the session went on";

  // An export that fills the disk stops the run at that generation; the others are
  // written up to it.
  const testing::ProcessResult export_full =
      run({"--generations", "1000000", "--eeg", tiny.path("eeg.csv"), "--agent", "agent.csv",
           "--weights", "w.csv", "--weights-every", "2", "--state", "s.json"});
  EXPECT_EQ(export_full.exit_code, 1);
  EXPECT_NE(export_full.err.find("cannot write \"" + tiny.path("eeg.csv") + "\": No space left on device"),
            std::string::npos) << export_full.err;
  const std::string stop = "the run stopped after generation ";
  const size_t at = export_full.err.find(stop);
  ASSERT_NE(at, std::string::npos) << export_full.err;
  // stoll reads the digits right after the phrase and ignores the rest of the message. This number
  // is what the other outputs are measured against.
  const long long gen = std::stoll(export_full.err.substr(at + stop.size()));
  EXPECT_GT(gen, 0);
  EXPECT_LT(gen, 1000000);
  const std::vector<long long> rows = row_generations(read_file(path("agent.csv")), 5);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.back(), gen);
  // With the last row at gen, a count of gen rows means that no generation is left out or written
  // twice.
  EXPECT_EQ(static_cast<long long>(rows.size()), gen);
  // 61 fields: the generation and 60 values.
  const std::vector<long long> weights = row_generations(read_file(path("w.csv")), 61);
  // With --weights-every 2 only even generations have a row. A stop after generation 7 gives 7 / 2
  // = 3 rows, the last for 7 / 2 * 2 = 6.
  EXPECT_EQ(static_cast<long long>(weights.size()), gen / 2);
  EXPECT_EQ(weights.back(), gen / 2 * 2);
  EXPECT_EQ(state_generation(path("s.json")), gen);
  // The export that failed leaves nothing under its own name, not even the rows that did fit.
  EXPECT_FALSE(fs::exists(tiny.path("eeg.csv")));
  EXPECT_EQ(testing::files_starting_with(tiny.dir(), ".frognet-"), 0);
  EXPECT_EQ(temporaries(), 0);
}

TEST_F(BatchOutputs, FailedSaveInASessionIsReportedAndEndsWithStatus1) {
  testing::TinyFs ro("batch_outputs_save_ro", 64);
  const bool have_ro = ro.ok() && ro.make_read_only();
  // The missing directory is tried on any machine; the read-only target is added only where such a
  // file system can be made.
  std::vector<std::string> targets = {"no/such/dir/p.zub"};
  if (have_ro) targets.push_back(ro.path("p.zub"));
  else std::cout << "read-only case skipped: " << ro.why_not() << "\n";
  for (const std::string& target : targets) {
    // "v", a typed name, the failure shown, "q" leaves the dialog; the session goes on.
    const testing::ProcessResult r = run({"--keys", "vx" + target + "{ret}q0{esc}", "--state", "s.json"});
    // The failed save decides the status, although the session went on and the dump at its end was
    // written.
    EXPECT_EQ(r.exit_code, 1) << target;
    EXPECT_NE(r.err.find("cannot write \"" + target + "\""), std::string::npos) << r.err;
    // Generation 1 comes from the "0" after the "q", so the keys reached the session again and not
    // the dialog.
    EXPECT_EQ(state_generation(path("s.json")), 1) << target;
  }
  // The same dialog with a name that can be written: it shows that the errors above come from the
  // targets and not from the keys.
  const testing::ProcessResult saved = run({"--keys", "vxp2.zub{ret}{esc}"});
  EXPECT_EQ(saved.exit_code, 0) << saved.err;
  EXPECT_EQ(saved.err, "");
  EXPECT_NE(read_file(path("p2.zub")).find(">end."), std::string::npos);
}

TEST_F(BatchOutputs, InterruptEndsTheRunAfterTheGenerationInProgress) {
  struct Case {
    int signal;
    // By the shell's convention, 128 plus the signal's number: SIGINT is 2 and gives 130, SIGTERM
    // is 15 and gives 143.
    int exit_code;
    const char* name;
    std::vector<std::string> run;
  } cases[] = {
      {SIGINT, 130, "SIGINT", {"--generations", "4000000000000"}},
      {SIGTERM, 143, "SIGTERM", {"--generations", "4000000000000"}},
      // A key session: a run until a key, and no key ever comes.
      {SIGINT, 130, "SIGINT", {"--keys", "3{wait}"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.run;
    args.insert(args.end(), {"--eeg", "eeg.csv", "--spikes", "spikes.csv", "--agent", "agent.csv",
                             "--weights", "w.csv", "--state", "s.json", "--screenshot", "s.png"});
    // The cases share one directory. Without this, the dump of the case before could stand in for
    // one that this run did not write.
    fs::remove(path("s.json"));
    testing::BatchProcess p;
    p.signal = c.signal;
    p.signal_after_ms = 400;
    const testing::ProcessResult r = run(args, p);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << " " << r.err;
    const std::string stop = std::string("stopped by ") + c.name + " after generation ";
    const size_t at = r.err.find(stop);
    ASSERT_NE(at, std::string::npos) << r.err;
    const long long gen = std::stoll(r.err.substr(at + stop.size()));
    // Only the runs with --generations are checked for the line on standard output; the key
    // session is checked by its message on standard error.
    if (c.run[0] == "--generations") {
      EXPECT_NE(r.out.find("Stopped by " + std::string(c.name) + " after generation " + std::to_string(gen)),
                std::string::npos) << r.out;
    }
    const std::vector<long long> eeg = row_generations(read_file(path("eeg.csv")), 5);
    const std::vector<long long> agent = row_generations(read_file(path("agent.csv")), 5);
    const std::vector<long long> spikes = row_generations(read_file(path("spikes.csv")), 2);
    const std::vector<long long> weights = row_generations(read_file(path("w.csv")), 61);
    ASSERT_FALSE(eeg.empty());
    EXPECT_EQ(eeg.back(), gen);
    // Without --weights-every, the weights have a row for the same generations as the EEG.
    EXPECT_EQ(weights, eeg);
    EXPECT_EQ(agent.back(), gen);
    // The last spike may come before the generation of the stop, so its row is only bounded by
    // gen.
    EXPECT_LE(spikes.back(), gen);
    EXPECT_EQ(state_generation(path("s.json")), gen);
    EXPECT_TRUE(fs::exists(path("s.png")));
    EXPECT_EQ(temporaries(), 0);
  }
}

TEST_F(BatchOutputs, StandardOutputThatCannotBeWrittenIsAFailure) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--generations", "100"}, std::vector<std::string>{"--help"}}) {
    testing::BatchProcess p;
    // Writes to /dev/full fail with ENOSPC, as on a full disk. Standard error is still captured
    // and can carry the message.
    p.stdout_path = "/dev/full";
    const testing::ProcessResult r = run(args, p);
    EXPECT_EQ(r.exit_code, 1) << args[0];
    EXPECT_NE(r.err.find("cannot write to standard output: No space left on device"), std::string::npos)
        << r.err;
  }
}

// /dev/stdout is the program's own output, redirected to a file here: the export goes on in
// it, before the summary, and does not replace it.
TEST_F(BatchOutputs, StandardOutputTakesAnExport) {
  // /dev/null is taken as an output here, though a character device is refused as an input.
  const testing::ProcessResult r = run({"--generations", "3", "--eeg", "/dev/stdout", "--state", "/dev/null"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find("3 generations in")),
            "gen,eeg0,eeg1,eeg2,eeg3\n1,0,0,0,0\n2,0,0,0,0\n3,0,0,0,0\n");
  // Needed beside the comparison above: if the summary were missing, find() would give npos,
  // substr() would return the whole output, and the comparison could still pass.
  EXPECT_NE(r.out.find("3 generations in"), std::string::npos) << r.out;
}

// The screen's code page 437 bytes become UTF-8 names: "café.zub" typed is "café.zub".
TEST_F(BatchOutputs, TypedFileNamesBeyondAsciiAreTheFilesOfThoseNames) {
  fs::rename(path("struc01.zub"), path("strüc.zub"));
  fs::rename(path("param01.zub"), path("päram.zub"));
  // Not through run(), which would name struc01.zub and param01.zub: they were just renamed, and
  // the script has to load them by typed names.
  testing::BatchProcess p;
  p.args = {"--keys", "xstrüc.zub{ret}xxpäram.zub{ret}xvxcafé.zub{ret}{esc}"};
  p.dir = dir_;
  const testing::ProcessResult r = testing::run_batch_process(p);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(read_file(path("café.zub")).find(">end."), std::string::npos);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  // directory_iterator gives no fixed order. Comparing the whole listing also catches a file saved
  // under a wrongly converted name, which a check for café.zub alone would not report.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".err", ".out", "café.zub", "päram.zub", "strüc.zub"}));
}

TEST_F(BatchOutputs, FileNamesOf250CharactersAreWritten) {
  // 246 characters and a four-character ending make 250; the shot's "1.png" makes 251. Linux file
  // systems commonly allow 255 bytes, so a temporary name cannot be the target's with ".frognet-"
  // in front: 9 + 250 is 259. The endings differ so that the five outputs do not collide.
  const std::string stem(246, 'n');
  const testing::ProcessResult r =
      run({"--keys", "0{wait}{shot " + stem + "1.png}vx" + stem + ".zub{ret}{esc}", "--state", stem + "s.js",
           "--eeg", stem + "e.cs", "--screenshot", stem + ".png"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const char* end : {"1.png", ".zub", "s.js", "e.cs", ".png"})
    EXPECT_TRUE(fs::exists(path(stem + end))) << end;
  EXPECT_EQ(temporaries(), 0);
}

TEST_F(BatchOutputs, KeyScriptsOf16MiBNeedLittleMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine make the peak no measure";
#endif
  // Just under 16 MiB: 16777216 - 64 = 16777152 bytes.
  const size_t size = (size_t{16} << 20) - 64;
  // Adds whole pieces only, so no brace is left open at the end and the size is not exceeded:
  // "{wait 1}", 8 characters, fits (16777152 - 5) / 8 = 2097143 times. The "{esc}" that closes the
  // other sessions stands first here.
  auto repeat = [size](const std::string& piece) {
    std::string s = "{esc}";
    while (s.size() + piece.size() <= size) s += piece;
    return s;
  };
  // Each script is made just before its run and freed, so that the child's peak (which
  // counts what it inherits before it starts the program) is the program's own.
  struct Case {
    const char* what;
    std::function<std::string()> script;
  } cases[] = {
      {"plain characters", [&] { return "{esc}" + std::string(size - 5, 'x'); }},
      {"waits between characters", [&] { return repeat("{wait}a"); }},
      {"extended keys", [&] { return repeat("{up}"); }},
      {"counted waits", [&] { return repeat("{wait 1}"); }},
      {"shots of one file", [&] { return repeat("{shot a.png}"); }},
  };
  for (const Case& c : cases) {
    // The script is a temporary that is destroyed when this statement ends. Kept in a variable, it
    // would still be in memory when the child starts and would count in its peak.
    write_file(path("big.keys"), c.script());
    const testing::ProcessResult r = run({"--keys-file", "big.keys"});
    EXPECT_EQ(r.exit_code, 0) << c.what << ": " << r.err;
    // 200 MB for a script of 16 MB allows about 12 bytes for each of its characters, the program
    // itself included.
    EXPECT_LT(r.peak_kb, 200 * 1024) << c.what;
    std::cout << c.what << ": peak " << r.peak_kb / 1024 << " MB\n";
  }
}

TEST_F(BatchOutputs, OutOfMemoryEndsWithAMessageAndStatus2) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any small limit";
#else
  write_file(path("big.keys"), "{esc}" + std::string((size_t{16} << 20) - 64, 'x'));
  testing::BatchProcess p;
  // About three times the script's size: room to start the program, but not to take in a script of
  // 16 million keys.
  p.memory_limit_mb = 48;
  const testing::ProcessResult r = run({"--keys-file", "big.keys", "--state", "s.json"}, p);
  EXPECT_EQ(r.exit_code, 2) << r.err;
  // The program ended by itself. An exception from a failed allocation that nobody caught would
  // abort it, and a signal would be recorded here.
  EXPECT_EQ(r.killed_by, 0);
  EXPECT_NE(r.err.find("frognet-batch: out of memory"), std::string::npos) << r.err;
  EXPECT_EQ(temporaries(), 0);
#endif
}

}  // namespace
}  // namespace frognet
