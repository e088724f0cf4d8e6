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

namespace {

// Makes c short verbatim for the life of the object, in the set the scanners follow.
struct ShortVerb {
  explicit ShortVerb(char c) : c_(c) { ConversionShortVerbs().Set(c, true); }
  ~ShortVerb() { ResetShortVerbs(); }
  char c_;
};

TEST(InlineVerbatim, EndsAfterItsDelimiterOrAtItsLineEnd) {
  ShortVerb bar('|');
  struct {
    const char* text;
    size_t at;
    size_t end;
  } cases[] = {
      {"\\verb|a}b| x", 0, 10},
      {"\\verb*+a b+", 0, 11},
      {"\\verb |}| x", 0, 9},  // blanks after the name come before the delimiter
      {"\\Verb[x=1]!{!", 0, 13},
      {"\\lstinline{a{b}c}d", 0, 17},  // braces nest
      {"\\lstinline[language=C]|}|", 0, 25},
      {"\\mintinline{c}{int {x}}.", 0, 23},
      {"\\mintinline[o]{py}|}|.", 0, 21},
      {"|\\x}| y", 0, 5},
      {"|open\nnext|", 0, 5},  // ends at the line feed, which stays
      {"\\verb|open", 0, 10},  // or at the end of the text
      {"\\lstinline{a{\nb}}", 0, 13},
      {"\\verbatim", 0, npos},  // another command
      {"\\section{x}", 0, npos},
      {"x|y|", 0, npos},
      {"x|y|", 1, 4},
  };
  for (const auto& c : cases) EXPECT_EQ(InlineVerbatimEnd(c.text, c.at), c.end) << c.text;
}

TEST(InlineVerbatim, OpensAndClosesNoGroup) {
  ShortVerb bar('|');
  struct {
    const char* text;
    size_t close;
  } cases[] = {
      {"{|}| x}", 6},
      {"{\\verb+}+ x}", 11},
      {"{\\lstinline{{}}}", 15},
      {"{a |}\nb} c}", 7},                            // an open verbatim ends with its line
      {"{\\begin{tabular}{l|}x\\end{tabular}}", 34},  // a column format's '|' is a rule
      {"{\\multicolumn{2}{|c}{x}}", 23},
      {"{\\|}", 3},  // an escaped character is no verbatim
  };
  for (const auto& c : cases) EXPECT_EQ(GroupClose(c.text, 0), c.close) << c.text;
  EXPECT_EQ(OptionalCloseFrom("a|]|]", 0), 4u);
}

TEST(InlineVerbatim, ShortVerbatimFollowsTheSetInForce) {
  ShortVerb bar('|');
  EXPECT_EQ(GroupClose("{|}|}", 0), 4u);
  {
    ShortVerbScope plain(nullptr);
    EXPECT_EQ(GroupClose("{|}|}", 0), 2u);
  }
  ShortVerbChars other;
  other.Set('!', true);
  {
    ShortVerbScope split(&other);
    EXPECT_EQ(GroupClose("{|}|}", 0), 2u);
    EXPECT_EQ(GroupClose("{!}!}", 0), 4u);
  }
  EXPECT_EQ(GroupClose("{|}|}", 0), 4u);
}

TEST(InlineVerbatim, OnlyMarksMayBeShortVerbatim) {
  for (char c : {'|', '!', '+', '"', '=', '@'}) EXPECT_TRUE(MayBeShortVerb(c)) << c;
  for (char c : {'a', 'Z', '7', '{', '}', '\\', '%', ' ', '\n', '\0', '\x80'}) EXPECT_FALSE(MayBeShortVerb(c)) << c;
}

}  // namespace
