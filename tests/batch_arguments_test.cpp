// The batch program's arguments that it refuses, and its words for them.
// docs/bad-inputs.md tables them with the other bad inputs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/batch_run.h"

namespace frognet {
namespace {

// Each case is one run of the batch program. It must end with exit status 2 and have the expected
// words somewhere in its standard error, so a message may say more than the case quotes.
TEST(BatchArguments, RefusedWithAMessageAndExit2) {
  const std::string dir = testing::fresh_dir("batch_arguments");
  const std::string st = testing::sample("struc01.zub"), pa = testing::sample("param01.zub");
  const std::string big_script = dir + "/big.keys";  // sparse: no disk used
  testing::write_file(big_script, "");
  // The size becomes 16 * 1048576 + 1 = 16777217 bytes, one more than 16 MiB, so the case sits
  // right at the limit. The shift is done in off_t. If truncate fails the test stops here, as an
  // empty script would not reach the size check.
  ASSERT_EQ(::truncate(big_script.c_str(), (off_t{16} << 20) + 1), 0);
  // Numbers are tried one step outside their range: 4611686018427387905 is one above the largest
  // count, 32768 one above the largest seed, and 0 one below the smallest --weights-every.
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "give --struc and --param, or a key script"},
      {{"--struc", st, "--param", pa, "--generations"}, "--generations needs a value"},
      {{"--struc", st, "--param", pa, "--generations", "4611686018427387905"},
       "--generations takes a whole number from 0 to 4611686018427387904"},
      {{"--struc", st, "--param", pa, "--seed", "32768"},
       "--seed takes a whole number from 0 to 32767"},
      {{"--seed", "5", "--keys", "0"}, "--seed goes with --struc and --param"},
      {{"--keys", "0", "--keys", "1"}, "give the key script once"},
      {{"--struc", dir, "--param", pa}, "Is a directory"},
      {{"--struc", st, "--param", "/dev/zero"},
       "cannot open parameter file \"/dev/zero\": a character device, not a regular file"},
      {{"--struc", st, "--param", pa, "--keys-file", "/dev/zero"},
       "cannot open key script \"/dev/zero\": a character device, not a regular file"},
      {{"--struc", st, "--param", pa, "--keys-file", big_script}, "larger than 16 MiB"},
      {{"--struc", st, "--param", pa, "--keys", "0{shot /no/such/dir/a.png}"}, "a.png"},
      {{"--struc", st, "--param", pa, "--keys", "\xff"}, "not UTF-8"},
      {{"--struc", st, "--param", pa, "--weights", dir + "/w.csv", "--weights-every", "0"},
       "--weights-every takes a whole number from 1 to 4611686018427387904, not \"0\""},
      {{"--struc", st, "--param", pa, "--weights-of", "all"},
       "--weights-of goes with --weights FILE.csv"},
  };
  // The checks inside are EXPECTs, so one failing case still lets the later ones run, and the
  // expected words tell which case it was.
  for (const Case& c : cases) {
    const testing::BatchResult r = testing::run_batch(c.args, dir);
    EXPECT_EQ(r.exit_code, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.says << "\n" << r.err;
  }
}

}  // namespace
}  // namespace frognet
