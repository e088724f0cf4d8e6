// TeX's units: the scaled points below are TeX's own, printed by \number\dimexpr in a
// LaTeX run, so the reader converts each unit exactly as TeX does before it rounds.

#include "base/dimension.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(Dimension, DecimalsAreReadAsTexReadsThem) {
  struct {
    const char* text;
    long long scaled;  // 0: not a number
    size_t used;
  } cases[] = {
      {"10", 655360, 2}, {"0.1", 6554, 3},  {"-3,5", -229376, 4}, {".5x", 32768, 2},
      {"5.", 327680, 2}, {"+2", 131072, 2}, {"1.2.3", 78643, 3},  {"0.123456789012345678901", 8091, 23},
      {"-", 0, 0},       {".", 0, 0},       {"abc", 0, 0},
  };
  for (const auto& c : cases) {
    size_t used = 99;
    std::optional<long long> got = ReadScaled(c.text, &used);
    EXPECT_EQ(got.value_or(0), c.scaled) << c.text;
    EXPECT_EQ(got.has_value(), c.scaled != 0) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
}

TEST(Dimension, UnitsInScaledPointsAreTexs) {
  struct {
    const char* number;
    const char* unit;
    long long sp;
  } cases[] = {
      {"1", "in", 4736286}, {"2.5", "cm", 4661699}, {"10", "pt", 655360},   {"-3.5", "pt", -229376},
      {"1", "pc", 786432},  {"72", "bp", 4736286},  {"10", "mm", 1864679},  {"1", "dd", 70124},
      {"1", "cc", 841489},  {"65536", "sp", 65536}, {"1.5", "sp", 1},       {"1", "bp", 65781},
      {"1", "cm", 1864679}, {"1", "mm", 186467},    {"0.7", "in", 3315386},
  };
  for (const auto& c : cases) {
    std::optional<long long> sp = UnitScaledPoints(*ReadScaled(c.number), c.unit);
    ASSERT_TRUE(sp.has_value()) << c.number << c.unit;
    EXPECT_EQ(*sp, c.sp) << c.number << c.unit;
  }
  EXPECT_FALSE(UnitScaledPoints(65536, "em").has_value());
  EXPECT_FALSE(UnitScaledPoints(65536, "px").has_value());
  EXPECT_FALSE(UnitScaledPoints(65536, "").has_value());
}

TEST(Dimension, TwipsAreRoundedOnceToTheNearest) {
  struct {
    long long sp;
    long long twips;
  } cases[] = {
      {4736286, 1440},  // 1 in
      {65781, 20},      // 1 bp
      {655360, 199},    // 10 pt: 199.25
      {-229376, -70},   // -3.5 pt: -69.74
      {1644, 0},        // just under half a twip
      {1645, 1},        // just over half a twip
      {-1645, -1},     {kMaxDimen, 326456},
  };
  for (const auto& c : cases) EXPECT_EQ(ScaledPointsToTwips(c.sp), c.twips) << c.sp;
}

TEST(Dimension, EmIsTheFontSizeAndExIsPointFortyThreeOfIt) {
  // Font sizes in half-points: 20 is a 10 pt font, whose em is 200 twips.
  EXPECT_EQ(UnitTwips(2 * 65536, "em", 20).value_or(0), 400);
  EXPECT_EQ(UnitTwips(65536, "ex", 20).value_or(0), 86);
  EXPECT_EQ(UnitTwips(3 * 65536, "ex", 24).value_or(0), 310);  // 309.6
  EXPECT_EQ(UnitTwips(65536, "in", 20).value_or(0), 1440);
  EXPECT_FALSE(UnitTwips(65536, "xy", 20).has_value());
}

TEST(Dimension, FactorsOfLengthsAndPoints) {
  EXPECT_EQ(ScaleTwips(*ReadScaled("0.5"), 6900), 3450);
  EXPECT_EQ(ScaleTwips(*ReadScaled("0.7"), 6900), 4830);
  EXPECT_EQ(ScaleTwips(*ReadScaled("-0.25"), 1000), -250);
  EXPECT_EQ(PointsToTwips(72.27), 1440);
  EXPECT_EQ(PointsToTwips(345), 6874);
}

}  // namespace
