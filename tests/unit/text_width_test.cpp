/*
 * Compares the estimated printed width of LaTeX text, in twips, with widths measured by TeX or
 * with the width of an equivalent simpler text. The relative checks need no font figures: a
 * command that prints nothing must leave the width of its neighbours unchanged. Malformed input
 * has to return a width that is not negative.
 */
#include "text/text_width.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "defs/definitions.h"
#include "test_env.h"

namespace {

TextStyle TenPoint() { return TextStyle(); }

// Every sample of the fixture against the width LaTeX gave it (make.py beside it).
TEST(TextWidth, MatchesTheWidthsTexGives) {
  RtfCapture capture;
  std::ifstream in(std::string(FIXTURES_DIR) + "/widths/widths.txt");
  ASSERT_TRUE(in.good());
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // A line is kind, width and text, split at tabs. With no tab at all, tab1 + 1 wraps to 0 and
    // the second search fails too, so the one assertion covers both.
    size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    ASSERT_NE(tab2, std::string::npos) << line;
    std::string kind = line.substr(0, tab1);
    int tex = std::stoi(line.substr(tab1 + 1, tab2 - tab1 - 1));
    std::string text = line.substr(tab2 + 1);
    int ours = LatexTextWidth(text, TenPoint());
    // Exact samples may differ by one twip for rounding; the others by a tenth, so 1440 allows 144
    // either way.
    if (kind == "exact")
      EXPECT_NEAR(ours, tex, 1) << text;
    else
      EXPECT_NEAR(ours, tex, tex / 10.0) << text;
    checked++;
  }
  // Keeps an almost empty fixture from passing unnoticed.
  EXPECT_GE(checked, 20);
}

TEST(TextWidth, TheWidestLineOfABrokenCellAndTheStyleItStartsIn) {
  RtfCapture capture;
  // The longest line alone is the reference, since a broken cell is as wide as its widest line.
  int one = LatexTextWidth("a much longer line", TenPoint());
  EXPECT_EQ(LatexTextWidth("short\\\\a much longer line\\newline x", TenPoint()), one);
  EXPECT_EQ(LatexTextWidth("\\makecell{short\\\\a much longer line}", TenPoint()), one);
  TextStyle bold = TenPoint();
  bold.bold = true;
  EXPECT_EQ(LatexTextWidth("word", bold), LatexTextWidth("\\textbf{word}", TenPoint()));
  TextStyle twelve = TenPoint();
  // Sizes are in half-points: 24 is the 12 points that \large gives in a ten-point document.
  twelve.size = 24;
  EXPECT_EQ(LatexTextWidth("word", twelve), LatexTextWidth("\\large word", TenPoint()));
  // Blanks at the ends take no room, and several are one.
  EXPECT_EQ(LatexTextWidth("  a   b  ", TenPoint()), LatexTextWidth("a b", TenPoint()));
  EXPECT_EQ(LatexTextWidth("", TenPoint()), 0);
}

TEST(TextWidth, CommandsThatPrintNothingOrTheirArgument) {
  RtfCapture capture;
  int word = LatexTextWidth("word", TenPoint());
  for (const char* text : {"word\\label{x}", "\\index{w}word", "wo\\-rd", "\\textcolor{red}{word}",
                           "\\unknowncommand[opt]{word}", "{word}", "word\\vspace{3pt}", "word%comment"})
    EXPECT_EQ(LatexTextWidth(text, TenPoint()), word) << text;
  // \hspace is its length: 1 in is 1440 twips.
  EXPECT_EQ(LatexTextWidth("word\\hspace{1in}", TenPoint()), word + 1440);
}

TEST(TextWidth, TheUsersCommandsAreExpanded) {
  RtfCapture capture;
  newDefinition("name", "Alexander", 0);
  newDefinition("pair", "#1 and #2", 2);
  // The x before the self-call gives the result some width however early expansion stops.
  newDefinition("loop", "x\\loop", 0);
  EXPECT_EQ(LatexTextWidth("\\name", TenPoint()), LatexTextWidth("Alexander", TenPoint()));
  EXPECT_EQ(LatexTextWidth("\\pair{one}{two}", TenPoint()), LatexTextWidth("one and two", TenPoint()));
  // A command that calls itself stops expanding and still gets a width.
  EXPECT_GT(LatexTextWidth("\\loop", TenPoint()), 0);
}

TEST(TextWidth, DeepGroupsAndBrokenTextEndWithAWidth) {
  RtfCapture capture;
  // None of these braces is closed, so the depth itself is the test.
  std::string deep(100000, '{');
  deep += "x";
  EXPECT_GE(LatexTextWidth(deep, TenPoint()), 0);
  // Covers unmatched braces, unfinished math, missing arguments, a lone backslash, and bytes that
  // are invalid or cut-off UTF-8.
  for (const char* text : {"}}}x{", "$x", "\\", "\\verb|abc", "\\frac{1}", "x^", "\\(x", "\xff\xfe", "\xe2\x82"})
    EXPECT_GE(LatexTextWidth(text, TenPoint()), 0) << text;
}

}  // namespace
