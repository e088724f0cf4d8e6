// The constructs the Office Math reader learnt beyond the plain ones, opened in
// LibreOffice: the document's own commands and conditionals, \genfrac, \sideset,
// \hdotsfor, an empty cell, functions and \intertext each arrive as the structure
// they stand for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

// Each formula object's MathML with no attributes, no blanks between the elements and
// no annotation, with where it stands in the document.
struct Formula {
  size_t at;
  std::string mathml;
};

std::vector<Formula> Formulas(const std::string& odt) {
  std::vector<Formula> out;
  for (size_t p = odt.find("<math "); p != std::string::npos; p = odt.find("<math ", p + 1)) {
    size_t end = odt.find("</math>", p);
    if (end == std::string::npos) break;
    std::string m = odt.substr(p, end - p), plain;
    size_t annotation = m.find("<annotation");
    if (annotation != std::string::npos) m.erase(annotation);
    for (size_t i = 0; i < m.size();) {
      if (m[i] == '<') {
        size_t close = m.find('>', i);
        if (close == std::string::npos) break;
        std::string tag = m.substr(i, close - i + 1);
        size_t blank = tag.find(' ');
        if (blank != std::string::npos) tag = tag.substr(0, blank) + (tag[tag.size() - 2] == '/' ? "/>" : ">");
        plain += tag;
        i = close + 1;
      } else if (m[i] == ' ' || m[i] == '\n' || m[i] == '\t' || m[i] == '\r') {
        i++;
      } else {
        plain.push_back(m[i++]);
      }
    }
    out.push_back({p, plain});
  }
  return out;
}

TEST(OfficeMathReaderInLibreOffice, NewConstructsArriveWithTheirStructure) {
  std::string dir = MakeTempDir("papyrine-omath-reader-");
  WriteFile(dir + "/reader.tex", ReadFile(std::string(FIXTURES_DIR) + "/math/omath_reader.tex"));
  RunResult run = RunProgram({PAPYRINE_BIN, "-M96", "reader.tex"}, "", 300, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find("not found"), std::string::npos) << run.err;
  std::string rtf = ReadFile(dir + "/reader.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_EQ(rtf.find("ifx"), std::string::npos);
  std::optional<std::string> odt = RtfToFlatOdtWithLibreOffice(dir + "/reader.rtf");
  SKIP_OR_FAIL_WITHOUT(odt.has_value(), "LibreOffice");
  std::vector<Formula> f = Formulas(*odt);
  const std::vector<std::vector<std::string>> expected = {
      // \A and \B of the preamble.
      {"<mi>\U0001D49C</mi>", "<mi>\u2286</mi>", "<mi>\u212C</mi>"},
      // Commands with an argument: \left|#1\right| and \def\half#1{\frac{#1}{2}}.
      {"<mo>|</mo><mrow><mi>x</mi></mrow><mo>|</mo>", "<mo>=</mo><mfrac><mi>y</mi><mn>2</mn></mfrac>"},
      // \DeclareMathOperator*: its limit below.
      {"<munder><mtext>ess", "sup</mtext><mi>x</mi></munder><mi>f</mi>"},
      // \ifx#1\right ... \fi decided: \left. f \right\rvert with its subscript.
      {"<msub>", "<mi>f</mi>", "<mo>|</mo>", "<mn>0</mn></msub>"},
      // \genfrac: no bar at thickness 0, and angle brackets.
      {"<mtable><mtr><mtd><mi>n</mi></mtd></mtr><mtr><mtd><mn>2</mn></mtd></mtr></mtable>", "<mo>+</mo>",
       "<mo>\u27E8</mo>", "<mfrac><mi>a</mi><mi>b</mi></mfrac>", "<mo>\u27E9</mo>"},
      // \sideset: scripts in front.
      {"<mmultiscripts>", "<munder><mo>\u2211</mo><mi>k</mi></munder>", "<msub><mi>x</mi><mi>k</mi></msub>",
       "<mprescripts/><mi>a</mi><mi>b</mi></mmultiscripts>"},
      // \hdotsfor: every row keeps its three cells.
      {"<mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd><mtd><mi>c</mi></mtd></mtr>"
       "<mtr><mtd><mi>\u2026</mi></mtd><mtd><mi>\u2026</mi></mtd><mtd><mi>\u2026</mi></mtd></mtr>"
       "<mtr><mtd><mi>d</mi></mtd><mtd><mi>e</mi></mtd><mtd><mi>f</mi></mtd></mtr>"},
      // An empty cell stays a cell.
      {"<mtr><mtd><mi>a</mi></mtd><mtd><mi>\u2060</mi></mtd><mtd><mi>c</mi></mtd></mtr>"
       "<mtr><mtd><mi>d</mi></mtd><mtd><mi>e</mi></mtd><mtd><mi>f</mi></mtd></mtr>"},
      // Functions keep their names, \lim its limit below.
      {"<mtext>sin</mtext>", "<mo>(</mo>", "<mi>x</mi><mo>+</mo><mi>y</mi>", "<mo>)</mo>",
       "<munder><mtext>lim</mtext><mi>n</mi></munder>"},
      // \intertext: the rows before and after it are zones of their own.
      {"<mi>a</mi><mo>=</mo><mi>b</mi>"},
      {"<mi>c</mi><mo>=</mo><mi>d</mi>"},
  };
  ASSERT_EQ(f.size(), expected.size()) << *odt;
  for (size_t k = 0; k < expected.size(); k++)
    EXPECT_TRUE(InOrder(f[k].mathml, expected[k])) << "formula " << k << ": " << f[k].mathml;
  size_t text = odt->find("and also");
  ASSERT_NE(text, std::string::npos);
  EXPECT_LT(f[9].at, text);
  EXPECT_LT(text, f[10].at);
}

}  // namespace
