// frognet-batch's command line as it is parsed: what each option takes, and what is refused
// in which words (the whole program's refusals are in batch_arguments_test).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "programs/batch_args.h"

namespace frognet {
namespace {

// Builds an argv as main gets it: the program's name first and a null pointer at the end that argc
// does not count. The name has to go in before the pointers are taken, because inserting moves the
// strings. The arguments come by value, which gives the parser writable text of its own.
BatchArgs parse(std::vector<std::string> args) {
  args.insert(args.begin(), "frognet-batch");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return parse_batch_args(static_cast<int>(args.size()), argv.data());
}

// The two files that make a run complete, so a test can add just the options it is about.
const std::vector<std::string> kFiles = {"--struc", "s.zub", "--param", "p.zub"};

// The files come first and the added options after them, which matters where order does, as with
// --check.
std::vector<std::string> with_files(std::vector<std::string> more) {
  std::vector<std::string> args = kFiles;
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// A value is not examined for looking like an option. Otherwise "-h" after --screenshot would ask
// for the help, and "--generations" after --keys would be an option without its number.
TEST(BatchCommandLine, EachOptionTakesTheNextArgumentWhateverItLooksLike) {
  // A key script is enough for a run, without --struc and --param.
  BatchArgs a = parse({"--keys", "-x"});
  ASSERT_EQ(a.outcome, BatchArgs::Outcome::run) << a.text;
  EXPECT_EQ(a.options.keys.value_or("none"), "-x");
  a = parse({"--keys", "--generations"});
  ASSERT_EQ(a.outcome, BatchArgs::Outcome::run) << a.text;
  EXPECT_EQ(a.options.keys.value_or("none"), "--generations");
  // Still the default, as the word --generations was used up as the key script.
  EXPECT_EQ(a.options.generations, 0);
  a = parse(with_files({"--state", "--", "--screenshot", "-h"}));
  ASSERT_EQ(a.outcome, BatchArgs::Outcome::run) << a.text;
  EXPECT_EQ(a.options.state, "--");
  EXPECT_EQ(a.options.screenshot, "-h");
}

// Covers both ways of giving a value (--generations=12 and --seed 0010), the defaults, repeated
// options and the outcomes other than a run.
TEST(BatchCommandLine, ValuesAsTheyAreRead) {
  BatchArgs a = parse(with_files({"--generations=12", "--seed", "0010", "--state", "a.json",
                                  "--state", "b.json"}));
  ASSERT_EQ(a.outcome, BatchArgs::Outcome::run) << a.text;
  EXPECT_EQ(a.options.generations, 12);
  // Read as octal, 0010 would be 8.
  EXPECT_EQ(a.options.seed.value_or(-1), 10);  // decimal digits, not octal
  EXPECT_EQ(a.options.state, "b.json");        // the last one counts
  EXPECT_EQ(a.options.struc, "s.zub");
  EXPECT_FALSE(a.options.keys.has_value());
  a = parse({"--keys-file", "k.txt", "--resume", "d.json"});
  ASSERT_EQ(a.outcome, BatchArgs::Outcome::run) << a.text;
  EXPECT_EQ(a.options.keys_file, "k.txt");
  EXPECT_EQ(a.options.keys.value_or("none"), "");  // read once the outputs are checked
  EXPECT_EQ(a.options.resume, "d.json");
  // Everything after --check is a file name, so --help here is a file to check and does not ask
  // for the help.
  a = parse({"--check", "--help", "a.zub"});
  ASSERT_EQ(a.outcome, BatchArgs::Outcome::check);
  EXPECT_EQ(a.options.check, (std::vector<std::string>{"--help", "a.zub"}));
  // The help is given although an unknown argument follows it, which would otherwise be refused.
  EXPECT_EQ(parse({"--help", "--bogus"}).outcome, BatchArgs::Outcome::help);
  EXPECT_EQ(parse({"-h"}).outcome, BatchArgs::Outcome::help);
  EXPECT_EQ(parse({"--version"}).outcome, BatchArgs::Outcome::version);
  a = parse(with_files({"--weights", "w.csv"}));
  ASSERT_EQ(a.outcome, BatchArgs::Outcome::run) << a.text;
  EXPECT_EQ(a.options.weights, "w.csv");
  // Without further options every generation gets a row, and the growing synapses alone are
  // written.
  EXPECT_EQ(a.options.weights_every, 1);
  EXPECT_FALSE(a.options.weights_of_all);
  // The last value counts for each option by itself, however they are mixed: 7 replaces 0250, and
  // "growing" takes back "all".
  a = parse(with_files({"--weights", "w.csv", "--weights-every", "0250", "--weights-of", "all",
                        "--weights-of", "growing", "--weights-every", "7"}));
  ASSERT_EQ(a.outcome, BatchArgs::Outcome::run) << a.text;
  EXPECT_EQ(a.options.weights_every, 7);
  EXPECT_FALSE(a.options.weights_of_all);
  // --weights-of may stand before the --weights it goes with, so whether the two belong together
  // can be judged only after all arguments are read.
  a = parse(with_files({"--weights-of", "all", "--weights", "w.csv"}));
  ASSERT_EQ(a.outcome, BatchArgs::Outcome::run) << a.text;
  EXPECT_TRUE(a.options.weights_of_all);
}

// Each case has one thing wrong and fixes the whole message. An empty value, as in
// "--generations=", counts as a missing one, and numbers are plain decimal, so "0x10" is refused.
// A good value does not excuse a bad one for the same option: "--seed 5" followed by "--seed
// 40000" is refused for the 40000. The names for --weights-of are matched with their case, so
// "All" is not "all".
TEST(BatchCommandLine, RefusalsInTheProgramsWords) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {with_files({"-x"}), "unknown argument \"-x\" (see --help)"},
      {with_files({"extra.zub"}), "unknown argument \"extra.zub\" (see --help)"},
      {with_files({"--seed"}), "--seed needs a value (see --help)"},
      {with_files({"--generations="}), "--generations needs a value (see --help)"},
      {with_files({"--generations", "0x10"}),
       "--generations takes a whole number from 0 to 4611686018427387904, not \"0x10\""},
      {with_files({"--seed", "5", "--seed", "40000"}),
       "--seed takes a whole number from 0 to 32767, not \"40000\""},
      {{"--keys", "0", "--keys-file", "k"}, "give the key script once, with --keys or --keys-file"},
      {with_files({"--check", "a.zub"}),
       "--check goes first and takes only file names: frognet-batch --check FILE..."},
      {{"--check"}, "--check needs the files to check (see --help)"},
      {{"--resume", "d.json", "--seed", "3", "--keys", "0"},
       "--seed goes with --struc and --param, not with --resume"},
      {with_files({"--weights", "w.csv", "--weights-every", "0"}),
       "--weights-every takes a whole number from 1 to 4611686018427387904, not \"0\""},
      {with_files({"--weights", "w.csv", "--weights-every", "-5"}),
       "--weights-every takes a whole number from 1 to 4611686018427387904, not \"-5\""},
      {with_files({"--weights", "w.csv", "--weights-every", "ten"}),
       "--weights-every takes a whole number from 1 to 4611686018427387904, not \"ten\""},
      {with_files({"--weights", "w.csv", "--weights-of", "All"}),
       "--weights-of takes \"growing\" or \"all\", not \"All\""},
      {with_files({"--weights-every", "10"}), "--weights-every goes with --weights FILE.csv"},
      {with_files({"--weights-of", "all"}), "--weights-of goes with --weights FILE.csv"},
      {with_files({"--weights"}), "--weights needs a value (see --help)"},
  };
  for (const Case& c : cases) {
    const BatchArgs a = parse(c.args);
    EXPECT_EQ(a.outcome, BatchArgs::Outcome::refused) << c.says;
    // The text is the bare message; the "frognet-batch: " that users see in front of it is not
    // part of what the parser returns.
    EXPECT_EQ(a.text, c.says);
  }
}

// Each option is looked for after a line break and two spaces, so it must begin a line of its own
// in the list; a mention inside another option's description would not do.
TEST(BatchCommandLine, TheHelpNamesEveryOptionWithItsValue) {
  const BatchArgs a = parse({"--help"});
  for (const char* option :
       {"--struc FILE", "--param FILE", "--seed K", "--resume STATE.json", "--generations N",
        "--keys SCRIPT", "--keys-file FILE", "--state FILE.json", "--screenshot FILE.png",
        "--spikes FILE.csv", "--eeg FILE.csv", "--agent FILE.csv", "--summary FILE.json",
        "--weights FILE.csv", "--weights-every N", "--weights-of WHICH", "--check FILE",
        "--version", "-h,--help"})
    EXPECT_NE(a.text.find(std::string("\n  ") + option), std::string::npos) << option << "\n" << a.text;
  // rfind with position 0 can match at the very start alone, so the usage line must come before
  // everything else in the text.
  EXPECT_EQ(a.text.rfind("usage: frognet-batch [--struc FILE --param FILE]", 0), 0u) << a.text;
}

}  // namespace
}  // namespace frognet
