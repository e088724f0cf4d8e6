// Formulas written as Office Math (-M96) and opened in LibreOffice: each one must
// arrive as a formula object whose MathML has the structure of the LaTeX, and the
// equation numbers and the references to them must stay in the text.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lo_support.h"
#include "rtfcheck.h"
#include "run.h"

namespace {

// The MathML of every formula object, in the order of the document.
std::vector<std::string> Formulas(const std::string& odt) {
  std::vector<std::string> out;
  for (size_t p = odt.find("<math "); p != std::string::npos; p = odt.find("<math ", p + 1)) {
    size_t end = odt.find("</math>", p);
    if (end == std::string::npos) break;
    out.push_back(odt.substr(p, end - p));
  }
  return out;
}

// Whether the pieces occur in text in this order.
bool InOrder(const std::string& text, const std::vector<std::string>& pieces) {
  size_t at = 0;
  for (const std::string& piece : pieces) {
    at = text.find(piece, at);
    if (at == std::string::npos) return false;
    at += piece.size();
  }
  return true;
}

TEST(OfficeMathInLibreOffice, EveryFormulaIsAFormulaObject) {
  std::string dir = MakeTempDir("papyrine-omath-");
  WriteFile(dir + "/omath.tex", ReadFile(std::string(FIXTURES_DIR) + "/math/omath.tex"));
  RunResult run = RunProgram({PAPYRINE_BIN, "-M96", "omath.tex"}, "", 300, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string rtf = ReadFile(dir + "/omath.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  std::optional<std::string> odt = RtfToFlatOdtWithLibreOffice(dir + "/omath.rtf");
  SKIP_OR_FAIL_WITHOUT(odt.has_value(), "LibreOffice");
  std::vector<std::string> f = Formulas(*odt);
  const std::vector<std::vector<std::string>> expected = {
      {"<mi>E</mi>", "=", "<msup>", "<mi>c</mi>", "<mn>2</mn>", "</msup>"},
      {"<mfrac>", "<mi>a</mi>", "<mi>b</mi>", "</mfrac>"},
      {"<mroot>", "<mi>x</mi>", "<mn>3</mn>", "</mroot>"},
      {"<munderover>", "\u2211", "</munderover>", "<msubsup>", "<mi>x</mi>", "<mi>i</mi>", "<mn>2</mn>", "\u222B",
       "<mi>e</mi>"},
      {"<mi>f</mi>", "<msup>", "(", "<mfrac>", "<mn>1</mn>", "<mn>2</mn>", ")", "<mi>k</mi>"},
      {"<mi>M</mi>", "(", "<mtable>", "<mtr>", "<mn>1</mn>", "<mn>2</mn>", "<mtr>", "<mn>3</mn>", "<mn>4</mn>", ")"},
      {"{", "<mtable>", "<mi>x</mi>", "\u2265", "<mn>0</mn>", "&lt;", "</mtable>"},
      {"<munder>", "lim", "\u2192", "\u221E", "</munder>", "\u27E8", "\u211D", "\u27E9"},
  };
  ASSERT_EQ(f.size(), expected.size()) << *odt;
  for (size_t k = 0; k < expected.size(); k++)
    EXPECT_TRUE(InOrder(f[k], expected[k])) << "formula " << k << ": " << f[k];
  std::optional<std::string> text = RtfToTextWithLibreOffice(dir + "/omath.rtf");
  ASSERT_TRUE(text.has_value());
  // The numbers stand beside their displays, and the references read them.
  EXPECT_NE(text->find("(1)"), std::string::npos) << *text;
  EXPECT_NE(text->find("(2)"), std::string::npos) << *text;
  EXPECT_NE(text->find("(3)"), std::string::npos) << *text;
  EXPECT_NE(text->find("See (1) and 2."), std::string::npos) << *text;
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) n++;
  return n;
}

// With the bitmap bits as well, each zone carries its TeX rendering as the picture for
// readers without Office Math; LibreOffice still makes formula objects of them.
TEST(OfficeMathInLibreOffice, BitmapsBecomeTheZonesPictures) {
  SKIP_OR_FAIL_WITHOUT(!FindProgram("latex").empty() && !FindProgram("dvips").empty(), "TeX");
  std::string dir = MakeTempDir("papyrine-omath-");
  WriteFile(dir + "/omath.tex", ReadFile(std::string(FIXTURES_DIR) + "/math/omath.tex"));
  RunResult run = RunProgram({PAPYRINE_BIN, "-M96", "omath.tex"}, "", 300, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Count(ReadFile(dir + "/omath.rtf"), "\\mmathPict"), 0u);
  run = RunProgram({PAPYRINE_BIN, "-M108", "omath.tex"}, "", 300, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string rtf = ReadFile(dir + "/omath.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  EXPECT_EQ(Count(rtf, "\\mmath{"), 8u);
  EXPECT_EQ(Count(rtf, "{\\mmathPict{\\*\\shppict"), 8u);
  EXPECT_EQ(Count(rtf, "\\pngblip"), 8u) << run.err;
  std::optional<std::string> odt = RtfToFlatOdtWithLibreOffice(dir + "/omath.rtf");
  SKIP_OR_FAIL_WITHOUT(odt.has_value(), "LibreOffice");
  EXPECT_EQ(Formulas(*odt).size(), 8u);
}

}  // namespace
