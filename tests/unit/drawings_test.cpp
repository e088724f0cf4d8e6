#include "graphics/drawings.h"

#include <gtest/gtest.h>

#include "test_env.h"

namespace {

// A formula is one picture when it holds a drawing, and only then: names that merely
// begin like a drawing's, escaped backslashes and other environments are no drawing.
TEST(FormulaDrawings, FoundByEnvironmentOrCommandName) {
  struct {
    const char* formula;
    bool drawing;
  } cases[] = {
      {"\\begin{tikzcd} A \\arrow[r] & B \\end{tikzcd}", true},
      {"x = \\xymatrix{A \\ar[r] & B}", true},
      {"\\xymatrix@C=1em{A}", true},
      {"\\chemfig{H-O-H}", true},
      {"a + \\tikz \\draw (0,0) circle (1pt);", true},
      {"\\begin{pspicture*}(1,1)\\end{pspicture*}", true},
      {"\\begin{array}{c} a \\end{array}", false},
      {"\\tikzset{x=1cm} a", false},
      {"\\xymatrixcolsep{2pc}", false},
      {"a \\\\tikz b", false},
      {"\\begin{tikzcdx}", false},
      {"x^2 + \\frac{a}{b}", false},
      {"\\begin{", false},
      {"\\", false},
  };
  for (const auto& c : cases) {
    RtfCapture env;
    EXPECT_EQ(FormulaHoldsDrawing(c.formula), c.drawing) << c.formula;
  }
}

TEST(FormulaDrawings, ShippedEnvironmentsAreDrawingsAndOthersAreNot) {
  RtfCapture env;
  for (const char* name : {"tikzpicture", "pgfpicture", "circuitikz", "forest", "pspicture", "xy"})
    EXPECT_TRUE(IsDrawingEnvironment(name)) << name;
  for (const char* name : {"figure", "picture", "axis", "tikz", "chemfig"})
    EXPECT_FALSE(IsDrawingEnvironment(name)) << name;
}

}  // namespace
