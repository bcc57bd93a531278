// What the run summary says of its inputs: the bytes that were loaded, whatever becomes of
// the files during the run, and their names as valid JSON whatever bytes they hold.

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "io/sha256.h"
#include "support/batch_process.h"
#include "support/batch_run.h"
#include "support/json.h"

namespace frognet {
namespace {

using Json = nlohmann::json;

std::string test_dir(const std::string& name) { return testing::fresh_dir("summary_inputs_" + name); }

// The temporary file of an export (".frognet-..."), there once the inputs have been read and
// the run begun.
bool export_begun(const std::string& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind(".frognet-", 0) == 0) return true;
  return false;
}

// The summary used to read the inputs again after the run to hash them: a file replaced
// during the run got the new file's digest, and a deleted one exit status 2 ("nothing was
// run") after a finished run, with no summary. The run is stopped by SIGTERM once it has
// begun (its export's temporary file is there), right after the files are changed.
TEST(SummaryInputs, FilesChangedOrDeletedDuringTheRunKeepTheirLoadedDigests) {
  struct Case {
    const char* name;
    bool remove;  // else replaced by other bytes
  };
  for (const Case& c : {Case{"deleted", true}, Case{"replaced", false}}) {
    SCOPED_TRACE(c.name);
    const std::string dir = test_dir(c.name);
    const std::string struc = testing::read_file(testing::sample("struc01.zub"));
    const std::string param = testing::read_file(testing::sample("param01.zub"));
    const std::string state = dir + "/start.json";
    testing::write_file(dir + "/s.zub", struc);
    testing::write_file(dir + "/p.zub", param);
    // The state dump input too, through --resume.
    ASSERT_EQ(testing::run_batch({"--struc", "s.zub", "--param", "p.zub", "--generations", "5",
                                  "--state", "start.json"}, dir).exit_code, 0);
    const std::string dump = testing::read_file(state);
    for (const bool resume : {false, true}) {
      SCOPED_TRACE(resume ? "resume" : "files");
      std::filesystem::remove(dir + "/sum.json");
      if (!resume) {
        testing::write_file(dir + "/s.zub", struc);
        testing::write_file(dir + "/p.zub", param);
      } else {
        testing::write_file(state, dump);
      }
      const std::vector<std::string> inputs =
          resume ? std::vector<std::string>{"start.json"} : std::vector<std::string>{"s.zub", "p.zub"};
      testing::BatchProcess p;
      p.dir = dir;
      p.args = resume ? std::vector<std::string>{"--resume", "start.json"}
                      : std::vector<std::string>{"--struc", "s.zub", "--param", "p.zub"};
      for (const char* a : {"--generations", "100000000", "--eeg", "eeg.csv", "--summary", "sum.json"})
        p.args.push_back(a);
      p.signal = SIGTERM;
      p.signal_when = [&] {
        if (!export_begun(dir)) return false;
        for (const std::string& in : inputs) {
          if (c.remove) std::filesystem::remove(dir + "/" + in);
          else testing::write_file(dir + "/" + in, "other bytes\n");
        }
        return true;
      };
      const testing::ProcessResult r = testing::run_batch_process(p);
      EXPECT_EQ(r.exit_code, 143) << r.err;
      Json j;
      std::string error;
      ASSERT_TRUE(testing::parse_json(testing::read_file(dir + "/sum.json"), &j, &error)) << error;
      const std::vector<std::string> loaded =
          resume ? std::vector<std::string>{dump} : std::vector<std::string>{struc, param};
      ASSERT_EQ(j["inputs"].size(), loaded.size());
      for (size_t i = 0; i < loaded.size(); ++i) {
        EXPECT_EQ(j["inputs"][i]["path"].get<std::string>(), inputs[i]);
        EXPECT_EQ(j["inputs"][i]["sha256"].get<std::string>(), sha256_of_text(loaded[i]));
      }
      EXPECT_NE(j["exit_reason"].get<std::string>().find("stopped by SIGTERM"), std::string::npos);
    }
  }
}

// File names are bytes. One that is not UTF-8 made the summary invalid JSON; its bytes that
// are no part of UTF-8 are now written as \u0080-\u00ff (their Latin-1 reading), the name
// also byte for byte in "path_hex", and a name that is UTF-8 is written as it is.
TEST(SummaryInputs, NamesThatAreNotUtf8StayValidJson) {
  const std::string dir = test_dir("names");
  struct Case {
    std::string name;      // the file's name, bytes
    std::string written;   // as the summary's text holds it
    std::string hex;       // "path_hex", empty when there is none
  };
  const Case cases[] = {
      {"caf\xc3\xa9.zub", "caf\xc3\xa9.zub", ""},                       // UTF-8 "é"
      {"caf\xe9.zub", "caf\\u00e9.zub", "636166e92e7a7562"},            // Latin-1 "é"
      {"a\xff\xfe\x80.zub", "a\\u00ff\\u00fe\\u0080.zub", "61fffe802e7a7562"},
      {"\xc3(.zub", "\\u00c3(.zub", "c3282e7a7562"},                    // a sequence cut short
      {"\xed\xa0\x80.zub", "\\u00ed\\u00a0\\u0080.zub", "eda0802e7a7562"},  // a surrogate
      {"\xc0\xaf.zub", "\\u00c0\\u00af.zub", "c0af2e7a7562"},           // an overlong "/"
      {"\xf0\x9f\x90\xb8\".zub", "\xf0\x9f\x90\xb8\\\".zub", ""},       // a frog and a quote
  };
  const std::string param = testing::sample("param01.zub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    testing::write_file(dir + "/" + c.name, testing::read_file(testing::sample("struc01.zub")));
    const testing::BatchResult r = testing::run_batch(
        {"--struc", c.name, "--param", param, "--generations", "2", "--summary", "sum.json"}, dir);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string text = testing::read_file(dir + "/sum.json");
    Json j;
    std::string error;
    ASSERT_TRUE(testing::parse_json(text, &j, &error)) << error;
    // The name stands as written, in the inputs and in the command line; nothing else in
    // the summary is beyond ASCII, so the whole text is valid UTF-8 exactly when it is.
    const std::string quoted = "\"" + c.written + "\"";
    size_t at = text.find("\"path\": " + quoted);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("\"--struc\", " + quoted), std::string::npos) << text;
    std::string rest = text;
    for (size_t k; (k = rest.find(c.written)) != std::string::npos;) rest.erase(k, c.written.size());
    for (char ch : rest) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << text;
    const auto& input = j["inputs"][0];
    if (c.hex.empty())
      EXPECT_FALSE(input.contains("path_hex")) << text;
    else
      EXPECT_EQ(input["path_hex"].get<std::string>(), c.hex);
    std::filesystem::remove(dir + "/" + c.name);
  }
}

}  // namespace
}  // namespace frognet
