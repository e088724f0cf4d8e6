// The science packages' commands in every written form of a formula. The expected
// text is a real LaTeX run's, as pdftotext read it (tests/fixtures/science): each row
// of siunitx.tex is checked against the same row of siunitx.txt in the linear result,
// and a sample in the Office Math structure and the running text's LaTeX.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "defs/definitions.h"
#include "math/linear.h"
#include "math/omath.h"
#include "math/science.h"
#include "test_env.h"

namespace {

const std::string kDir = std::string(FIXTURES_DIR) + "/science/";

// The rows "Rnn text" of a file, by number.
std::map<std::string, std::string> Rows(const std::string& file, const char* end) {
  std::ifstream in(kDir + file);
  std::map<std::string, std::string> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() < 4 || line[0] != 'R' || !isdigit(static_cast<unsigned char>(line[1]))) continue;
    std::string text = line.substr(4);
    if (size_t e = text.find(end); end[0] && e != std::string::npos) text.resize(e);
    rows[line.substr(0, 3)] = text;
  }
  return rows;
}

// What pdftotext and the linear form write differently for the same print: blanks
// (the layout's, and the linear form's tighter operators), superscripts as
// characters, and the fonts' own glyphs for degree, dot and double prime.
std::string Comparable(const std::string& s) {
  static const std::pair<const char*, const char*> kSame[] = {
      {"\xE2\x81\xBB", "\xE2\x88\x92"},  // superscript minus
      {"\xE2\x81\xB0", "0"}, {"\xC2\xB9", "1"}, {"\xC2\xB2", "2"}, {"\xC2\xB3", "3"}, {"\xE2\x81\xB4", "4"},
      {"\xE2\x81\xB5", "5"}, {"\xE2\x97\xA6", "\xC2\xB0"},          // white bullet: the font's degree
      {"\xE2\x8B\x85", "\xC2\xB7"},                                 // dot operator
      {"\xE2\x80\xB3", "\xE2\x80\xB2\xE2\x80\xB2"},                 // double prime
      {"\xE2\x84\xA6", "\xCE\xA9"},                                 // the ohm sign is Omega
  };
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ' ' || s[i] == '$') {
      i++;
      continue;
    }
    bool done = false;
    for (const auto& [from, to] : kSame) {
      size_t n = strlen(from);
      if (s.compare(i, n, from) == 0) {
        out += to;
        i += n;
        done = true;
        break;
      }
    }
    if (!done) out.push_back(s[i++]);
  }
  return out;
}

TEST(Siunitx, LinearFormPrintsWhatLatexPrints) {
  RtfCapture env;
  std::map<std::string, std::string> source = Rows("siunitx.tex", "\\par");
  std::map<std::string, std::string> printed = Rows("siunitx.txt", "");
  ASSERT_GE(source.size(), 40u);
  // R38: the fonts of the run have no glyph for two of gensymb's symbols; R42: a
  // fraction that pdftotext reads as two lines.
  for (const auto& [row, latex] : source) {
    if (row == "R38" || row == "R42") continue;
    ASSERT_TRUE(printed.count(row)) << row;
    EXPECT_EQ(Comparable(LinearForm(latex)), Comparable(printed[row])) << row << " " << latex;
  }
}

struct Form {
  const char* latex;
  const char* linear;  // UTF-8
  const char* tree;    // OfficeMathTree's bracketed form
  const char* text;    // the running text's LaTeX
};

const Form kForms[] = {
    {"\\SI{6}{\\kilo\\metre\\per\\hour}", "6 km h⁻¹", "[6 \\u8201\\'3f ['k 'm] \\u8201\\'3f (scr ^ 'h [- 1])]",
     "6\\,km\\,h\\textsuperscript{\\textminus{}1}"},
    {"\\si{km.h^{-1}}", "km h⁻¹", "[['k 'm] \\u8201\\'3f (scr ^ 'h [- 1])]", "km\\,h\\textsuperscript{\\textminus{}1}"},
    {"\\num{1.23e4}", "1.23×10⁴", "[1 . 2 3 \\u215\\'3f (scr ^ [1 0] 4)]", "1.23 \\texttimes{} 10\\textsuperscript{4}"},
    {"\\num{0.000123}", "0.000 123", "[0 . 0 0 0 \\u8201\\'3f 1 2 3]", "0.000\\,123"},
    {"\\qty{3.5}{\\micro\\second}", "3.5 µs", "[3 . 5 \\u8201\\'3f ['\\u181\\'3f 's]]", "3.5\\,\\textmu{}s"},
    {"\\ang{10}", "10°", "[1 0 '\\u176\\'3f]", "10\\textdegree{}"},
    {"\\SI{10}{\\percent}", "10 %", "[1 0 \\u8201\\'3f '%]", "10\\,\\%"},
    {"\\si{\\metre\\squared\\per\\second\\cubed}", "m² s⁻³", "[(scr ^ 'm 2) \\u8201\\'3f (scr ^ 's [- 3])]",
     "m\\textsuperscript{2}\\,s\\textsuperscript{\\textminus{}3}"},
    {"\\SIlist{1;2;3}{\\metre}", "1 m, 2 m and 3 m",
     "[1 \\u8201\\'3f 'm ',  2 \\u8201\\'3f 'm ' and  3 \\u8201\\'3f 'm]", "1\\,m, 2\\,m and 3\\,m"},
    {"\\si[per-mode=symbol]{\\joule\\per\\mole\\per\\kelvin}", "J/(mol K)",
     "['J / ( ['m 'o 'l] \\u8201\\'3f 'K )]", "J/(mol\\,K)"},
    {"\\si[per-mode=fraction]{\\metre\\per\\second}", "m/s", "(frac 'm 's)", "m/s"},
    {"\\sfrac{3}{4}", "3⁄4", "[3 '\\u8260\\'3f 4]", "3\\textfractionsolidus{}4"},
    // gensymb's symbols in a formula; the running text has its own.
    {"\\celsius \\ohm", "℃Ω", "\\u8451\\'3f \\u937\\'3f", "\\celsius \\ohm"},
    // Input that is no number, and a unit no table knows: shown as written.
    {"\\SI{abc}{\\foo}", "abc foo", "[['a 'b 'c] \\u8201\\'3f ['f 'o 'o]]", "abc\\,foo"},
    {"\\num{1e}", "1e", "['1 'e]", "1e"},
    {"\\num{}", "", "[]", ""},
    {"\\SI{", "", "[]", ""},
};

TEST(Siunitx, EveryFormAgrees) {
  RtfCapture env;
  for (const Form& f : kForms) {
    EXPECT_EQ(LinearForm(f.latex), f.linear) << f.latex;
    EXPECT_EQ(OfficeMathTree(f.latex), f.tree) << f.latex;
    EXPECT_EQ(ScienceTextForm(f.latex), f.text) << f.latex;
  }
}

TEST(Siunitx, DocumentOptionsHoldUntilReset) {
  RtfCapture env;
  SetScienceOptions("per-mode = symbol, output-decimal-marker={,}, group-separator = {.}, group-minimum-digits=4");
  EXPECT_EQ(LinearForm("\\SI{1234.5}{\\metre\\per\\second}"), "1.234,5 m/s");
  // A use's own options go on top of the document's.
  EXPECT_EQ(LinearForm("\\num[group-minimum-digits=5]{1234}"), "1234");
  DeclareScienceUnit("furlong", "fur");
  EXPECT_EQ(LinearForm("\\si{\\furlong\\per\\second}"), "fur/s");
  ResetScience();
  EXPECT_EQ(LinearForm("\\SI{1234.5}{\\metre\\per\\second}"), "1234.5 m s⁻¹");
  EXPECT_EQ(LinearForm("\\si{\\furlong}"), "furlong");
}

TEST(Siunitx, DocumentsOwnCommandWins) {
  RtfCapture env;
  newDefinition("num", "N#1", 1);
  EXPECT_FALSE(HoldsScienceCommands("\\num{5}"));
  EXPECT_EQ(LinearForm("\\num{5}"), "N5");
  ResetDefinitions();
  EXPECT_TRUE(HoldsScienceCommands("\\num{5}"));
}

}  // namespace
