#include <gtest/gtest.h>

#include "display/screen.h"
#include "display/text_lines.h"
#include "support/test_screen.h"

namespace frognet {
namespace {

TEST(TextLines, CleanLineKeepsDotInColumn80) {
  testing::TestScreen t;
  t.screen.place_cursor(5, 3);
  t.screen.write("hello");
  clean_line(t.screen, 3);
  EXPECT_EQ(t.screen.cursor_col(), 1);
  EXPECT_EQ(t.screen.cursor_row(), 3);
  EXPECT_EQ(t.row(3), std::string(79, ' ') + "\372");
}

}  // namespace
}  // namespace frognet
