// The one scanner that finds where a group of LaTeX text ends.

#include "base/scan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr size_t npos = std::string_view::npos;

TEST(GroupScan, FindsTheDelimiterThatClosesTheGroup) {
  GroupScan comments;
  comments.stop_at_percent = true;
  GroupScan brackets{'[', ']'};
  GroupScan bars{'|', '|'};
  GroupScan formula;
  formula.left_right_delimiters = true;
  struct {
    const char* text;
    size_t open;
    GroupScan how;
    size_t close;
  } cases[] = {
      {"{a{b}c}d", 0, {}, 6},
      {"x{a}", 1, {}, 3},
      {"{a\\}b}", 0, {}, 5},  // an escaped brace is text
      {"{a\\{b}", 0, {}, 5},
      {"{a\\\\}b}", 0, {}, 4},  // an escaped backslash escapes nothing
      {"{a{b}", 0, {}, npos},   // left open
      {"{a\\", 0, {}, npos},    // a backslash at the very end
      {"{", 0, {}, npos},
      {"{a%b}", 0, {}, 4},  // a comment sign is text unless asked
      {"{a%b}", 0, comments, npos},
      {"{a\\%b}", 0, comments, npos},  // even escaped: the caller drops comments itself
      {"{ab}%", 0, comments, 3},
      {"[a[b]c]", 0, brackets, 6},
      {"[a{]}]", 0, brackets, 3},                 // braces do not count in a bracket group
      {"|a|b|", 0, bars, 2},                      // one character for both ends: the next one closes
      {"{\\left{ x \\right} }", 0, formula, 18},  // the delimiters pair with nothing
      {"{\\left{ x} y}", 0, formula, 9},
      {"{\\left{ x} y}", 0, {}, 12},
      {"{\\leftarrow{x}}", 0, formula, 14},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupClose(c.text, c.open, c.how), c.close) << c.text;
}

TEST(GroupScan, OptionalArgumentsEndAtTheFirstBracketOutsideBraces) {
  struct {
    const char* text;
    bool stop_at_percent;
    size_t close;
  } cases[] = {
      {"[a]", false, 2},    {"[{a]}b]", false, 6},  {"[a[b]c]", false, 4},  // brackets do not nest
      {"[a}b]", false, 4},  {"[a\\]b]", false, 5},  {"[a{b]", false, npos},
      {"[a%]b]", false, 3}, {"[a%]b]", true, npos}, {"[a\\%]", true, npos},
  };
  for (const auto& c : cases) EXPECT_EQ(OptionalCloseFrom(c.text, 1, c.stop_at_percent), c.close) << c.text;
}

TEST(GroupScan, StartsInsideAGroup) {
  EXPECT_EQ(GroupCloseFrom("a{b}c}d", 0), 5u);
  EXPECT_EQ(GroupCloseFrom("abc", 3), npos);
  EXPECT_EQ(GroupCloseFrom("}", 0), 0u);
}

}  // namespace
