// The weights export's rows (io/export_rows.h): printf's "%.9g" text of each weight, and
// rows that follow every change of a weight although the text of an unchanged row is kept.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "io/export_rows.h"

namespace frognet {
namespace {

std::string text_of(float v) {
  char b[REAL_TEXT_MAX];
  return std::string(b, static_cast<size_t>(real_text(b, v)));
}

std::string printf_text(float v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.9g", static_cast<double>(v));
  return b;
}

TEST(RealText, IsPrintfsNineDigits) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    float v;
    const char* text;
  } cases[] = {
      {1.0f, "1"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {0.1f, "0.100000001"},
      {1.49430406f, "1.49430406"},
      {3.5e-5f, "3.50000009e-05"},
      {1e-4f, "9.99999975e-05"},  // the switch to exponents is at 1e-4, by the value printed
      {123456789.0f, "123456792"},
      {1e9f, "1e+09"},
      {std::numeric_limits<float>::max(), "3.40282347e+38"},
      {std::numeric_limits<float>::denorm_min(), "1.40129846e-45"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
      {-std::numeric_limits<float>::quiet_NaN(), "-nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_of(c.v), c.text);
    EXPECT_EQ(printf_text(c.v), c.text);
  }
  // Any bit pattern, and the values a weight takes (logarithms of products, near 1 to 10).
  std::mt19937 bits(27);
  std::uniform_real_distribution<float> weight(0.0f, 10.0f);
  for (int i = 0; i < 200000; ++i) {
    const float v = i % 2 ? std::bit_cast<float>(static_cast<uint32_t>(bits())) : weight(bits);
    ASSERT_EQ(text_of(v), printf_text(v)) << std::bit_cast<uint32_t>(v);
  }
}

TEST(WeightRows, HeaderNamesTheSynapsesInTheirOrder) {
  EXPECT_EQ(WeightRows({}).header(), "gen");
  EXPECT_EQ(WeightRows({{36, 0}, {99, 35}, {0, 7}}).header(),
            "gen,SynWei[36][0],SynWei[99][35],SynWei[0][7]");
}

TEST(WeightRows, EveryChangeOfAWeightReachesTheNextRow) {
  Network n;
  n.SynWei[36][0] = 1.0f;
  n.SynWei[42][3] = 1.5f;
  n.SynWei[99][35] = 2.0f;
  WeightRows rows({{36, 0}, {42, 3}, {99, 35}});
  EXPECT_EQ(rows.row(1, n), "1,1,1.5,2\n");
  EXPECT_EQ(rows.row(2, n), "2,1,1.5,2\n");
  n.SynWei[99][35] = 2.25f;  // the last one alone
  EXPECT_EQ(rows.row(3, n), "3,1,1.5,2.25\n");
  n.SynWei[36][0] = -0.0f;  // equal to 0 but not the same bits, nor the same text
  EXPECT_EQ(rows.row(4, n), "4,-0,1.5,2.25\n");
  n.SynWei[36][0] = 0.0f;
  EXPECT_EQ(rows.row(4611686018427387904LL, n), "4611686018427387904,0,1.5,2.25\n");
  n.SynWei[42][3] = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(rows.row(6, n), "6,0,nan,2.25\n");
  EXPECT_EQ(rows.row(7, n), "7,0,nan,2.25\n");
  // The first row is made whatever the weights are (here the bits it starts from).
  WeightRows zeros({{0, 0}});
  EXPECT_EQ(zeros.row(0, Network{}), "0,0\n");
  // A row of its own for a list without synapses.
  WeightRows none({});
  EXPECT_EQ(none.row(8, n), "8\n");
}

}  // namespace
}  // namespace frognet
