// What the program tells its backend the next keys are for (the web page's key bar and status
// line rest on it): for every key read in a session, the request in force when it was read.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "model/state.h"
#include "support/test_screen.h"
#include "ui/driver.h"
#include "ui/screen.h"

namespace frognet {
namespace {

using testing::QueueBackend;

class RequestBackend : public QueueBackend {
 public:
  KeyRequest now = KeyRequest::AnyKey;
  bool told = false;
  std::vector<KeyRequest> told_in_turn;   // every request, as told
  std::vector<KeyRequest> at_each_key;    // the request in force at each key read
  void key_request(KeyRequest what) override {
    now = what;
    told = true;
    told_in_turn.push_back(what);
  }
  KeyEvent wait_key(const Framebuffer& fb) override {
    at_each_key.push_back(told ? now : KeyRequest::Ended);
    return QueueBackend::wait_key(fb);
  }
};

struct Step {
  std::string keys;  // characters; "\x01" stands for the right arrow
  KeyRequest request;
};

const char* name_of(KeyRequest r) {
  static const char* const names[] = {"Menu", "Number", "Seed", "Name", "FileChoice",
                                      "ResetChoice", "AnyKey", "CellArrows", "PlotArrows",
                                      "Running", "Ended"};
  return names[static_cast<int>(r)];
}

void run_session(RequestBackend& b, const std::vector<Step>& steps,
                 std::vector<std::pair<std::string, KeyRequest>>* want) {
  for (const Step& st : steps) {
    for (unsigned char c : st.keys) {
      b.keys.push_back(c == 1 ? KeyEvent{0, SCAN_RIGHT} : KeyEvent{c, 0});
      want->emplace_back(st.keys, st.request);
    }
  }
  Screen scr(b);
  System s;
  try {
    if (start_up(scr, s) == 0) main_loop(scr, s);
  } catch (const SessionEnd&) {
  }
}

TEST(KeyRequests, EveryKeyOfASessionIsReadUnderTheRequestItAnswers) {
  const std::string data = std::string(FROGNET_SOURCE_DIR) + "/data/";
  const std::vector<Step> steps = {
      {"a", KeyRequest::FileChoice},  {data + "struc01.zub\r", KeyRequest::Name},
      {"x", KeyRequest::AnyKey},      {"a", KeyRequest::FileChoice},
      {data + "param01.zub\r", KeyRequest::Name}, {"x", KeyRequest::AnyKey},
      {"mh", KeyRequest::Menu},       {"12\r5\r", KeyRequest::Number},
      {"e", KeyRequest::Menu},        {"\x01x", KeyRequest::CellArrows},
      {"w", KeyRequest::Menu},        {"\x01x", KeyRequest::PlotArrows},
      {"B", KeyRequest::Menu},        {"x", KeyRequest::AnyKey},
      {"r", KeyRequest::Menu},        {" ", KeyRequest::ResetChoice},
      {"7\r", KeyRequest::Seed},      {"v", KeyRequest::Menu},
      {"q", KeyRequest::FileChoice},  {"\x1b", KeyRequest::Menu},
  };
  RequestBackend b;
  std::vector<std::pair<std::string, KeyRequest>> want;
  run_session(b, steps, &want);
  ASSERT_EQ(b.at_each_key.size(), want.size()) << "keys read";
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(name_of(b.at_each_key[i]), std::string(name_of(want[i].second)))
        << "key " << i << " of the step \"" << want[i].first << "\"";
  // Esc at the menu ends the program, and the backend is told so.
  ASSERT_FALSE(b.told_in_turn.empty());
  EXPECT_EQ(name_of(b.told_in_turn.back()), std::string("Ended"));
}

TEST(KeyRequests, ARunIsToldAndTheMenuAfterIt) {
  const std::string data = std::string(FROGNET_SOURCE_DIR) + "/data/";
  RequestBackend b;
  std::vector<std::pair<std::string, KeyRequest>> want;
  run_session(b, {{"a" + data + "struc01.zub\rxa" + data + "param01.zub\rx1", KeyRequest::AnyKey}},
              &want);
  // The keys ran out at the menu after the run of 10 generations.
  ASSERT_GE(b.told_in_turn.size(), 3u);
  const size_t n = b.told_in_turn.size();
  EXPECT_EQ(name_of(b.told_in_turn[n - 3]), std::string("Menu"));
  EXPECT_EQ(name_of(b.told_in_turn[n - 2]), std::string("Running"));
  EXPECT_EQ(name_of(b.told_in_turn[n - 1]), std::string("Menu"));
  EXPECT_EQ(name_of(b.at_each_key.back()), std::string("Menu"));
}

}  // namespace
}  // namespace frognet
