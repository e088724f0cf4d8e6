/*
 * Checks the dollar scanner and two string helpers for formulas. The scanner reads from a source
 * pushed on the input stack and must leave it just past the closing dollar, so those tests create
 * an RtfCapture before pushing any text. The other helpers work on strings alone: one rewrites its
 * argument in place, the other answers yes or no.
 */
#include "math/equation.h"

#include <gtest/gtest.h>

#include "test_env.h"

namespace {

TEST(DollarScan, EndsAtTheFirstUnescapedDollarOutsideBraces) {
  struct {
    const char* in;
    const char* body;
    const char* rest;
  } cases[] = {
      {"a\\$b$ rest", "a\\$b", " rest"}, {"\\{x\\}$ rest", "\\{x\\}", " rest"},       {"\\\\$ rest", "\\\\", " rest"},
      {"{a$b}$ rest", "{a$b}", " rest"}, {"\\left{ x $ rest", "\\left{ x ", " rest"},
  };
  for (auto& c : cases) {
    RtfCapture env;
    PushSource(std::nullopt, std::string_view(c.in));
    EXPECT_EQ(SlurpDollarEquation(), c.body) << c.in;
    std::string rest;
    // Draining the source shows that the scan took the closing dollar and nothing after it. In
    // `\\$ rest` the two backslashes pair up, so the dollar is not escaped and " rest" remains.
    for (char ch; (ch = getTexChar()) != 0;) rest.push_back(ch);
    EXPECT_EQ(rest, c.rest) << c.in;
  }
}

TEST(DollarScan, LongFormulasAreKeptWhole) {
  RtfCapture env;
  std::string body(5000, 'x');
  std::string text = body + "$after";
  PushSource(std::nullopt, std::string_view(text));
  EXPECT_EQ(SlurpDollarEquation(), body);
}

TEST(OverToFrac, Rewrites) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a \\over b", "\\frac{a   }{  b}"},
      {"{x \\over y}", "\\frac{x   }{  y}"},
      {"\\overline{x}", "\\overline{x}"},
  };
  for (auto& c : cases) {
    std::string eq = c.in;
    ConvertOverToFrac(&eq);
    EXPECT_EQ(eq, c.out) << c.in;
  }
}

TEST(FieldTest, WholeCommandNames) {
  EXPECT_TRUE(EquationNeedsFields("\\frac{a}{b}"));
  EXPECT_TRUE(EquationNeedsFields("\\begin{array}{c}x\\end{array}"));
  EXPECT_TRUE(EquationNeedsFields("\\left( x \\right)"));
  // \rightarrow begins with \right and \intertext with \int, so a prefix match would wrongly
  // answer yes here.
  EXPECT_FALSE(EquationNeedsFields("a \\rightarrow b"));
  EXPECT_FALSE(EquationNeedsFields("\\intertext{x} \\limits"));
  EXPECT_FALSE(EquationNeedsFields("x + y"));
}

}  // namespace
