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
  // Collects one string for each "<math " tag, cut from the raw text by searching, with no XML
  // parser. An input without such a tag gives an empty vector, so a lost formula shows up in the
  // callers' size checks.
  std::vector<std::string> out;
  // The blank after "<math" is part of the search: it matches an opening tag that has attributes,
  // but neither "<math>" nor a longer element name that begins with the same letters. Going on
  // from p + 1 cannot find the same tag again.
  for (size_t p = odt.find("<math "); p != std::string::npos; p = odt.find("<math ", p + 1)) {
    size_t end = odt.find("</math>", p);
    // A tag that is never closed ends the whole search, not just this formula. What was collected
    // before it is kept, and the count comes out short.
    if (end == std::string::npos) break;
    // The piece begins at "<math " and stops before "</math>", so the closing tag is not in the
    // string. Structure relies on this: it drops the opening "math" but has no case for the
    // closing one.
    out.push_back(odt.substr(p, end - p));
  }
  return out;
}

// Takes the small fixture through both conversions, LaTeX to RTF and RTF to flat ODT, and compares
// the raw MathML. The checks on the RTF come before LibreOffice is needed, so they also run on a
// machine that lacks it.
TEST(OfficeMathInLibreOffice, EveryFormulaIsAFormulaObject) {
  std::string dir = MakeTempDir("papyrine-omath-");
  // The source is copied into the new directory because the program is given only the bare name
  // omath.tex, and omath.rtf is then read back from that same directory.
  WriteFile(dir + "/omath.tex", ReadFile(std::string(FIXTURES_DIR) + "/math/omath.tex"));
  RunResult run = RunProgram({PAPYRINE_BIN, "-M96", "omath.tex"}, "", 300, dir);
  // This is fatal because everything below reads the RTF of this run. The program's error output
  // goes into the message.
  ASSERT_EQ(run.status, 0) << run.err;
  std::string rtf = ReadFile(dir + "/omath.rtf");
  // CheckRtf returns a text, and an empty one means that it found nothing to report. Comparing
  // with "" instead of testing a bool puts its findings into the failure message.
  EXPECT_EQ(CheckRtf(rtf), "");
  std::optional<std::string> odt = RtfToFlatOdtWithLibreOffice(dir + "/omath.rtf");
  // This has to stand before the first use of *odt, because dereferencing an empty optional is
  // undefined behaviour.
  SKIP_OR_FAIL_WITHOUT(odt.has_value(), "LibreOffice");
  // The strings keep their attributes and annotations here, unlike in the test of the paper, which
  // passes each one through Structure first.
  std::vector<std::string> f = Formulas(*odt);
  // One row for each formula, in document order. The pieces are looked for in raw MathML, so
  // "<mi>E</mi>" matches only an element without attributes, while characters such as "=" or "("
  // stand bare and match whatever attributes their element has. A less-than sign is written
  // "&lt;", as XML requires in text.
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
  // The sizes must agree before the loop, since it indexes f by the positions of expected. A
  // formula lost or split in two would also shift every later comparison by one row. The whole ODT
  // is printed to show which one it was.
  ASSERT_EQ(f.size(), expected.size()) << *odt;
  // EXPECT instead of ASSERT lets the loop go on after a mismatch, so one run reports all the
  // formulas that differ.
  for (size_t k = 0; k < expected.size(); k++)
    EXPECT_TRUE(InOrder(f[k], expected[k])) << "formula " << k << ": " << f[k];
  // A second conversion of the same RTF, to plain text this time: the equation numbers and
  // references are ordinary text outside the formula objects, so the MathML cannot show them.
  std::optional<std::string> text = RtfToTextWithLibreOffice(dir + "/omath.rtf");
  // No skip is needed here. LibreOffice has already converted this file once, so an empty result
  // is a failure.
  ASSERT_TRUE(text.has_value());
  // The numbers stand beside their displays, and the references read them.
  EXPECT_NE(text->find("(1)"), std::string::npos) << *text;
  // The sentence checked last has its 2 without parentheses, so it cannot supply this match. The
  // same goes for the 3 below, which that sentence does not contain.
  EXPECT_NE(text->find("(2)"), std::string::npos) << *text;
  EXPECT_NE(text->find("(3)"), std::string::npos) << *text;
  // Covers both forms of a reference in one string: the first number with its parentheses, the
  // second bare. The find fails if either form changes or if a number is not resolved.
  EXPECT_NE(text->find("See (1) and 2."), std::string::npos) << *text;
}

// The MathML of a formula reduced to its structure: the elements without their
// attributes (a fenced delimiter keeps the mark "fence"), the text of each without the
// blanks around it, and no annotation.
std::string Structure(const std::string& mathml) {
  // Walks the string once, with i at the start of either a tag or a run of text. Each branch moves
  // i forward or leaves the loop, so it ends on malformed input too. For example, <mo fence="true"
  // form="prefix"> ( </mo> becomes <mo fence>(</mo>.
  std::string out;
  size_t i = 0;
  while (i < mathml.size()) {
    if (mathml[i] == '<') {
      size_t end = mathml.find('>', i);
      // A tag without its ">" ends the walk, and what was gathered so far is returned. The
      // comparison then fails on the missing pieces.
      if (end == std::string::npos) break;
      std::string tag = mathml.substr(i + 1, end - i - 1);
      // i is moved past the tag before any of the branches below, so each "continue" resumes
      // behind it. The annotation branch also searches from this point.
      i = end + 1;
      // The name ends at the first blank or slash, which cuts off attributes and the slash of an
      // empty element: "mprescripts/" gives "mprescripts". The slash itself is put back further
      // down.
      std::string name = tag.substr(0, tag.find_first_of(" /"));
      // In a closing tag the slash comes first, so the cut above would give an empty name. Here
      // only a blank ends it, and "/mi" stays "/mi", slash included.
      if (tag[0] == '/') name = tag.substr(0, tag.find(' '));
      // The content of the annotation is dropped together with its tags. It is a second notation
      // of the same formula, and its characters could otherwise match pieces that the MathML
      // elements lack.
      if (name == "annotation") {
        size_t close = mathml.find("</annotation>", i);
        // 13 is the length of "</annotation>". When the closing tag is absent, i goes to the end
        // of the string, which finishes the loop.
        i = close == std::string::npos ? mathml.size() : close + 13;
        continue;
      }
      // These wrappers are the same around each formula. Leaving them out lets the pieces begin
      // directly with the elements of the formula.
      if (name == "math" || name == "semantics" || name == "/semantics") continue;
      out += "<" + name;
      // The mark tells a delimiter from the same character used as an operator. In the table the
      // bars of a vmatrix are "<mo fence>|</mo>", while the one from \middle| is "<mo>|</mo>".
      // Only the opening tag gets it, because closing tags have no attributes.
      if (tag.find("fence=\"true\"") != std::string::npos) out += " fence";
      // The slash of an empty element is the last character of the tag, behind any attributes, so
      // it is tested on the whole tag and not on the name. <mspace width="2"/> thus becomes
      // <mspace/>.
      if (tag.back() == '/') out += "/";
      out += ">";
      continue;
    }
    // From here on the character at i is not "<", so next is greater than i and the text has at
    // least one character. Text after the last tag runs to the end of the string.
    size_t next = mathml.find('<', i);
    if (next == std::string::npos) next = mathml.size();
    std::string text = mathml.substr(i, next - i);
    // Only these four characters are trimmed, and only at the two ends: blanks inside a text stay,
    // and so does a no-break space, which is a different character.
    size_t a = text.find_first_not_of(" \t\r\n"), b = text.find_last_not_of(" \t\r\n");
    // A run made up of blanks alone has no first non-blank character and adds nothing. This
    // removes the line breaks and indentation between elements, so that neighbours such as
    // "</mi><mo>" can be written without a gap in the pieces.
    if (a != std::string::npos) out += text.substr(a, b - a + 1);
    i = next;
  }
  return out;
}

// The lines of a text.
std::vector<std::string> Lines(const std::string& text) {
  // Splits at each line feed and keeps empty lines. "a\r\nb" gives "a" and "b"; "a\n" gives "a"
  // and an empty line; an empty text gives one empty line.
  std::vector<std::string> lines;
  size_t start = 0;
  // The comparison is <= so that the empty line behind a final line feed is still taken. A last
  // line without a line feed sets end to the size of the text, and start then becomes size + 1,
  // which ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Without this, text with CRLF line ends would leave a carriage return on each line, and the
    // displays, which are compared as whole strings, would not match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// A row of the table below. Rows are tied to formulas by position alone, so a formula added to or
// removed from the fixture needs the same change at the same place in the table.
struct PaperFormula {
  // Some entries are shortened with "..." or carry a note such as "(align*)", so this text cannot
  // be compared with the source or compiled.
  const char* latex;                // the formula, for the messages
  // Written in the form that Structure produces, with "<mo fence>" for delimiters and no blanks
  // between elements. The order is that of MathML, not of LaTeX: \sqrt[n]{x} is
  // <mroot><mi>x</mi><mi>n</mi></mroot>, with the radicand first. Where one stretch is split into
  // several pieces, other elements may stand between them, such as an extra <mrow>.
  std::vector<std::string> pieces;  // in this order in its structure
};

// The formulas of a paper in physics (tests/fixtures/math/paper.tex), in the order of the
// document; each row of a numbered alignment is a formula of its own. Where LibreOffice
// reads an element its own way, the pieces say only what it keeps: it puts the limits of
// integrals below and above wherever they are, draws no frame for \boxed, and shows
// \lfloor and \lceil as characters, not stretching delimiters.
const PaperFormula kPaper[] = {
    {"m", {"<mi>m</mi>"}},
    {"\\omega", {"<mi>\u03C9</mi>"}},
    {"H = \\frac{p^2}{2m} + \\frac{1}{2} m\\omega^2 x^2",
     {"<mi>H</mi><mo>=</mo>", "<mfrac><msup><mi>p</mi><mn>2</mn></msup><mrow><mn>2</mn><mi>m</mi></mrow></mfrac>",
      "<mo>+</mo><mfrac><mn>1</mn><mn>2</mn></mfrac>", "<mi>m</mi>",
      "<msup><mi>\u03C9</mi><mn>2</mn></msup><msup><mi>x</mi><mn>2</mn></msup>"}},
    {"i\\hbar\\frac{\\partial}{\\partial t}\\Psi(\\mathbf{r},t) = \\left[-\\frac{\\hbar^2}{2m}\\nabla^2 + "
     "...\\right]...",
     {"\u210F", "<mfrac><mi>\u2202</mi><mrow><mi>\u2202</mi><mi>t</mi></mrow></mfrac><mi>\u03A8</mi>",
      "<mo fence>(</mo>", "<mi>\U0001D42B</mi><mi>,</mi><mi>t</mi>", "<mo fence>)</mo>", "<mo>=</mo>",
      "<mo fence>[</mo>", "<mfrac>", "<mo>\u2212</mo>", "<msup><mi>\u210F</mi><mn>2</mn></msup>",
      "<mrow><mn>2</mn><mi>m</mi></mrow></mfrac>", "<msup><mi>\u2207</mi><mn>2</mn></msup><mo>+</mo><mi>V</mi>",
      "<mo fence>]</mo>", "<mi>\u03A8</mi><mrow><mo fence>(</mo>"}},
    {"E_n = \\hbar\\omega\\left(n + \\tfrac{1}{2}\\right)",
     {"<msub><mi>E</mi><mi>n</mi></msub><mo>=</mo>", "\u210F\u03C9", "<mo fence>(</mo>",
      "<mi>n</mi><mo>+</mo><mfrac><mn>1</mn><mn>2</mn></mfrac>", "<mo fence>)</mo>"}},
    {"n \\in \\mathbb{N}", {"<mi>n</mi><mi>\u2208</mi><mi>\u2115</mi>"}},
    {"\\psi_n(x)",
     {"<msub><mi>\u03C8</mi><mi>n</mi></msub>", "<mo fence>(</mo><mrow><mi>x</mi></mrow><mo fence>)</mo>"}},
    {"[\\hat{x}, \\hat{p}] = i\\hbar",
     {"<mo fence>[</mo>", "<mover><mi>x</mi><mo>^</mo></mover><mi>,</mi><mover><mi>p</mi><mo>^</mo></mover>",
      "<mo fence>]</mo>", "<mo>=</mo>", "\u210F"}},
    {"\\|\\psi\\|^2 = \\langle\\psi|\\psi\\rangle",
     {"<mi>\u2016</mi><mi>\u03C8</mi>", "<msup><mi>\u2016</mi><mn>2</mn></msup><mo>=</mo><mi>\u27E8</mi>",
      "<mi>\u03C8</mi><mi>\u2223</mi><mi>\u03C8</mi><mi>\u27E9</mi>"}},
    {"\\hat{a} = \\sqrt{\\frac{m\\omega}{2\\hbar}}\\left(\\hat{x} + \\frac{i}{m\\omega}\\hat{p}\\right)",
     {"<mover><mi>a</mi><mo>^</mo></mover><mo>=</mo><msqrt><mfrac>", "\u03C9",
      "<mrow><mn>2</mn><mi>\u210F</mi></mrow></mfrac></msqrt>", "<mo fence>(</mo>",
      "<mover><mi>x</mi><mo>^</mo></mover><mo>+</mo><mfrac><mi>i</mi>", "</mfrac>",
      "<mover><mi>p</mi><mo>^</mo></mover>", "<mo fence>)</mo>"}},
    {"\\int_{-\\infty}^{\\infty} e^{-a x^2}\\,dx = \\sqrt{\\frac{\\pi}{a}}",
     {"<mo>\u222B</mo><mrow><mo>\u2212</mo><mi>\u221E</mi></mrow><mi>\u221E</mi>",
      "<msup><mi>e</mi><mrow><mrow><mo>\u2212</mo><mi>a</mi></mrow><msup><mi>x</mi><mn>2</mn></msup></mrow></msup>",
      "<mi>d</mi><mi>x</mi>", "<mo>=</mo><msqrt><mfrac><mi>\u03C0</mi><mi>a</mi></mfrac></msqrt>"}},
    {"\\vec{F} = m\\ddot{\\vec{r}}",
     {"<mover><mi>F</mi><mo>\u20D7</mo></mover><mo>=</mo><mi>m</mi>",
      "<mover><mover><mi>r</mi><mo>\u20D7</mo></mover><mo>\u00A8</mo></mover>"}},
    {"x \\mapsto e^{-x^2/2}",
     {"<mi>x</mi><mi>\u21A6</mi><msup><mi>e</mi>", "<mo>\u2212</mo><msup><mi>x</mi><mn>2</mn></msup>",
      "<mo>/</mo><mn>2</mn>", "</msup>"}},
    {"\\nabla \\cdot \\mathbf{E} &= \\frac{\\rho}{\\varepsilon_0}",
     {"<mi>\u2207</mi><mi>\u22C5</mi>",
      "<mi>\U0001D404</mi><mo>=</mo><mfrac><mi>\u03C1</mi><msub><mi>\u03B5</mi><mn>0</mn></msub></mfrac>"}},
    {"\\nabla \\cdot \\mathbf{B} &= 0", {"<mi>\u2207</mi><mi>\u22C5</mi>", "<mi>\U0001D401</mi><mo>=</mo><mn>0</mn>"}},
    {"\\nabla \\times \\mathbf{E} &= -\\frac{\\partial \\mathbf{B}}{\\partial t}",
     {"<mi>\u2207</mi><mi>\u00D7</mi>", "<mi>\U0001D404</mi><mo>=</mo>", "<mo>\u2212</mo>",
      "<mi>\u2202</mi><mi>\U0001D401</mi>", "<mrow><mi>\u2202</mi><mi>t</mi></mrow></mfrac>"}},
    {"\\nabla \\times \\mathbf{B} &= \\mu_0 \\mathbf{J} + \\mu_0\\varepsilon_0 \\frac{\\partial \\mathbf{E}}{\\partial "
     "t}",
     {"<mi>\u2207</mi><mi>\u00D7</mi>", "<mi>\U0001D401</mi><mo>=</mo><msub><mi>\u03BC</mi><mn>0</mn></msub>",
      "<mi>\U0001D409</mi><mo>+</mo><msub><mi>\u03BC</mi><mn>0</mn></msub>",
      "<msub><mi>\u03B5</mi><mn>0</mn></msub><mfrac><mrow><mi>\u2202</mi><mi>\U0001D404</mi></mrow><mrow><mi>\u2202</"
      "mi><mi>t</mi></mrow></mfrac>"}},
    {"\\oint_{\\partial S} \\mathbf{E}\\cdot d\\mathbf{l} = -\\frac{d}{dt}\\iint_S \\mathbf{B}\\cdot d\\mathbf{S}",
     {"<mo>\u222E</mo><mrow><mi>\u2202</mi><mi>S</mi></mrow>",
      "<mi>\U0001D404</mi><mi>\u22C5</mi><mi>d</mi><mi>\U0001D425</mi>", "<mo>=</mo>", "<mo>\u2212</mo>", "<mi>d</mi>",
      "<mi>d</mi><mi>t</mi></mrow></mfrac>", "<mo>\u222C</mo><mi>S</mi>",
      "<mi>\U0001D401</mi><mi>\u22C5</mi><mi>d</mi><mi>\U0001D412</mi>"}},
    {"\\mathcal{L}", {"<mi>\u2112</mi>"}},
    {"\\alpha + \\beta \\leq \\gamma", {"<mi>\u03B1</mi><mo>+</mo><mi>\u03B2</mi>", "<mi>\u2264</mi><mi>\u03B3</mi>"}},
    {"\\nabla \\times \\mathbf{B}", {"<mi>\u2207</mi><mi>\u00D7</mi><mi>\U0001D401</mi>"}},
    {"\\sigma_x = \\begin{pmatrix} 0 & 1 \\\\ 1 & 0 \\end{pmatrix}, \\quad \\sigma_y = ...",
     {"<msub><mi>\u03C3</mi><mi>x</mi></msub><mo>=</mo>",
      "<mo fence>(</mo><mrow><mtable><mtr><mtd><mn>0</mn></mtd><mtd><mn>1</mn></mtd></mtr><mtr><mtd><mn>1</mn></"
      "mtd><mtd><mn>0</mn></mtd></mtr></mtable></mrow><mo fence>)</mo>",
      "<msub><mi>\u03C3</mi><mi>y</mi></msub><mo>=</mo>",
      "<mo fence>(</mo><mrow><mtable><mtr><mtd><mn>0</mn></mtd><mtd><mrow><mo>\u2212</mo><mi>i</mi></mrow></mtd></"
      "mtr><mtr><mtd><mi>i</mi></mtd><mtd><mn>0</mn></mtd></mtr></mtable></mrow><mo fence>)</mo>"}},
    {"A = \\begin{bmatrix} a_{11} & \\cdots & a_{1n} \\\\ \\vdots & \\ddots & \\vdots \\\\ ... \\end{bmatrix}",
     {"<mi>A</mi><mo>=</mo><mrow><mo fence>[</mo><mrow><mtable>",
      "<mtr><mtd><msub><mi>a</mi><mn>11</mn></msub></mtd><mtd><mi>\u22EF</mi></mtd><mtd><msub><mi>a</mi><mrow><mn>1</"
      "mn><mi>n</mi></mrow></msub></mtd></mtr>",
      "<mtr><mtd><mi>\u22EE</mi></mtd><mtd><mi>\u22F1</mi></mtd><mtd><mi>\u22EE</mi></mtd></mtr>",
      "<mtr><mtd><msub><mi>a</mi><mrow><mi>n</mi><mn>1</mn></mrow></msub></mtd><mtd><mi>\u22EF</mi></mtd><mtd><msub><"
      "mi>a</mi><mrow><mi>n</mi><mi>n</mi></mrow></msub></mtd></mtr>",
      "</mtable></mrow><mo fence>]</mo>"}},
    {"\\det\\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix} = ad - bc",
     {"<mtext>det</mtext>",
      "<mo fence>|</mo><mrow><mtable><mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd></mtr><mtr><mtd><mi>c</mi></"
      "mtd><mtd><mi>d</mi></mtd></mtr></mtable></mrow><mo fence>|</mo>",
      "<mo>=</mo><mi>a</mi>", "<mi>d</mi><mo>\u2212</mo><mi>b</mi>", "<mi>c</mi>"}},
    {"\\theta(x) = \\begin{cases} 1 & x > 0 \\\\ \\frac{1}{2} & x = 0 \\\\ 0 & x < 0 \\end{cases}",
     {"<mi>\u03B8</mi>", "<mo>=</mo><mrow><mo fence>{</mo><mrow><mtable>",
      "<mtr><mtd><mn>1</mn></mtd><mtd><mrow><mi>x</mi><mo>&gt;</mo><mn>0</mn></mrow></mtd></mtr>",
      "<mtr><mtd><mfrac><mn>1</mn><mn>2</mn></mfrac></mtd><mtd><mrow><mi>x</mi><mo>=</mo><mn>0</mn></mrow></mtd></"
      "mtr>",
      "<mtr><mtd><mn>0</mn></mtd><mtd><mrow><mi>x</mi><mo>&lt;</mo><mn>0</mn></mrow></mtd></mtr>", "</mtable>"}},
    {"\\left\\langle \\phi \\middle| \\hat{H} \\middle| \\psi \\right\\rangle = \\int "
     "\\phi^*(x)\\,\\hat{H}\\psi(x)\\,dx",
     {"<mo fence>\u27E8</mo>", "<mi>\u03D5</mi><mo>|</mo><mover><mi>H</mi><mo>^</mo></mover><mo>|</mo><mi>\u03C8</mi>",
      "<mo fence>\u27E9</mo>", "<mo>=</mo>", "<mo>\u222B</mo>", "<msup><mi>\u03D5</mi>", "*", "</msup>",
      "<mi>\u03C8</mi>", "<mi>d</mi><mi>x</mi>"}},
    {"\\zeta(s) = \\sum_{n=1}^{\\infty} \\frac{1}{n^s} = \\prod_{p\\ \\text{prime}} \\frac{1}{1 - p^{-s}}",
     {"<mi>\u03B6</mi>", "<mo>=</mo>",
      "<munderover><mo>\u2211</mo><mrow><mi>n</mi><mo>=</mo><mn>1</mn></mrow><mi>\u221E</mi></munderover>",
      "<mfrac><mn>1</mn><msup><mi>n</mi><mi>s</mi></msup></mfrac>", "<mo>=</mo>",
      "<munder><mo>\u220F</mo><mrow><mi>p</mi><mtext>prime</mtext></mrow></munder>",
      "<mfrac><mn>1</mn><mrow><mn>1</mn><mo>\u2212</mo><msup><mi>p</mi><mrow><mo>\u2212</mo><mi>s</mi></mrow></msup></"
      "mrow></mfrac>"}},
    {"\\lim_{n\\to\\infty}\\left(1 + \\frac{x}{n}\\right)^n = e^x",
     {"<munder><mtext>lim</mtext><mrow><mi>n</mi><mi>\u2192</mi><mi>\u221E</mi></mrow></munder>",
      "<msup><mrow><mo fence>(</mo>", "<mn>1</mn><mo>+</mo><mfrac><mi>x</mi><mi>n</mi></mfrac>",
      "<mo fence>)</mo></mrow><mi>n</mi></msup><mo>=</mo><msup><mi>e</mi><mi>x</mi></msup>"}},
    {"\\sum_{k=0}^\\infty a_k",
     {"<mo>\u2211</mo><mrow><mi>k</mi><mo>=</mo><mn>0</mn></mrow><mi>\u221E</mi>",
      "<msub><mi>a</mi><mi>k</mi></msub>"}},
    {"\\lim_{\\epsilon\\to 0^+} f(\\epsilon)",
     {"<msub><mtext>lim</mtext><mrow><mi>\u03F5</mi><mi>\u2192</mi><msup><mn>0</mn><mtext>+</mtext></msup></mrow></"
      "msub>",
      "<mi>f</mi><mrow><mo fence>(</mo><mrow><mi>\u03F5</mi></mrow><mo fence>)</mo></mrow>"}},
    {"\\int\\limits_0^1 f", {"<munderover><mo>\u222B</mo><mn>0</mn><mn>1</mn></munderover><mi>f</mi>"}},
    {"\\overbrace{1 + 2 + \\cdots + n}^{n \\text{ terms}} = \\frac{n(n+1)}{2}",
     {"<mover><mover><mrow><mn>1</mn><mo>+</mo><mn>2</mn><mo>+</mo><mi>\u22EF</mi><mo>+</mo><mi>n</mi></"
      "mrow><mo>\u23DE</mo></mover><mrow><mi>n</mi><mtext>",
      "terms</mtext></mrow></mover>", "<mo>=</mo><mfrac><mrow><mi>n</mi><mrow><mo fence>(</mo>",
      "<mi>n</mi><mo>+</mo><mn>1</mn>", "<mo fence>)</mo></mrow></mrow><mn>2</mn></mfrac>"}},
    {"\\underbrace{a + \\dots + a}_{k} = ka",
     {"<munder><munder><mrow><mi>a</mi><mo>+</mo><mi>\u2026</mi><mo>+</mo><mi>a</mi></mrow><mo>\u23DF</mo></"
      "munder><mi>k</mi></munder>",
      "<mo>=</mo><mi>k</mi>", "<mi>a</mi>"}},
    {"\\binom{n}{k}",
     {"<mo fence>(</mo><mrow><mtable><mtr><mtd><mi>n</mi></mtd></mtr><mtr><mtd><mi>k</mi></mtd></mtr></mtable></"
      "mrow><mo fence>)</mo>"}},
    {"\\binom{n}{k} = \\frac{n!}{k!\\,(n-k)!}",
     {"<mo fence>(</mo><mrow><mtable><mtr><mtd><mi>n</mi></mtd></mtr><mtr><mtd><mi>k</mi></mtd></mtr></mtable></"
      "mrow><mo fence>)</mo>",
      "<mo>=</mo><mfrac><mrow><mi>n</mi><mi>!</mi></mrow><mrow><mi>k</mi><mi>!</mi>",
      "<mo fence>(</mo><mrow><mrow><mi>n</mi><mo>\u2212</mo><mi>k</mi></mrow></mrow><mo fence>)</mo></mrow><mi>!</"
      "mi></mrow></mfrac>"}},
    {"\\sqrt{2}", {"<msqrt><mn>2</mn></msqrt>"}},
    {"\\sqrt[n]{x}", {"<mroot><mi>x</mi><mi>n</mi></mroot>"}},
    {"n", {"<mi>n</mi>"}},
    {"\\sqrt[3]{x^3 + y^3} \\neq x + y",
     {"<mroot><mrow><msup><mi>x</mi><mn>3</mn></msup><mo>+</mo><msup><mi>y</mi><mn>3</mn></msup></mrow><mn>3</mn></"
      "mroot><mi>\u2260</mi>",
      "<mi>x</mi><mo>+</mo><mi>y</mi>"}},
    {"\\left\\lfloor \\frac{n}{2} \\right\\rfloor + \\left\\lceil \\frac{n}{2} \\right\\rceil = n",
     {"\u230A", "<mfrac><mi>n</mi><mn>2</mn></mfrac>", "\u230B", "<mo>+</mo>", "\u2308",
      "<mfrac><mi>n</mi><mn>2</mn></mfrac>", "\u2309", "<mo>=</mo><mi>n</mi>"}},
    {"\\left. \\frac{df}{dx} \\right|_{x=0}",
     {"<msub>", "<mfrac><mrow><mi>d</mi><mi>f</mi></mrow><mrow><mi>d</mi><mi>x</mi></mrow></mfrac>", "<mo fence>|</mo>",
      "<mi>x</mi><mo>=</mo><mn>0</mn></mrow></msub>"}},
    {"z \\in \\mathbb{C}", {"<mi>z</mi><mi>\u2208</mi><mi>\u2102</mi>"}},
    {"\\overline{z}", {"<mover><mi>z</mi><mo>\u00AF</mo></mover>"}},
    {"\\Gamma(z) &= \\int_0^\\infty t^{z-1} e^{-t}\\,dt",
     {"<mi>\u0393</mi>", "<mo fence>(</mo><mrow><mi>z</mi></mrow><mo fence>)</mo>", "<mo>=</mo>",
      "<mo>\u222B</mo><mn>0</mn><mi>\u221E</mi>",
      "<msup><mi>t</mi><mrow><mi>z</mi><mo>\u2212</mo><mn>1</mn></mrow></msup><msup><mi>e</mi><mrow><mo>\u2212</"
      "mo><mi>t</mi></mrow></msup><mi>d</mi><mi>t</mi>"}},
    {"\\widehat{f}(\\xi) &= \\int_{\\mathbb{R}} f(x)\\, e^{-2\\pi i x \\xi}\\,dx",
     {"<mover><mi>f</mi><mo>^</mo></mover>", "<mi>\u03BE</mi>", "<mo>=</mo>", "<mo>\u222B</mo><mi>\u211D</mi>",
      "<mi>f</mi><mrow><mo fence>(</mo><mrow><mi>x</mi></mrow><mo fence>)</mo></mrow><msup><mi>e</mi>",
      "<mo>\u2212</mo><mn>2</mn>", "\u03C0", "\u03BE", "</msup><mi>d</mi><mi>x</mi>"}},
    {"\\max_{1\\le i\\le n} |x_i| \\le \\sup_{t} \\|x(t)\\|",
     {"<munder><mtext>max</mtext><mrow><mn>1</mn><mi>\u2264</mi><mi>i</mi><mi>\u2264</mi><mi>n</mi></mrow></munder>",
      "<mo fence>|</mo><mrow><msub><mi>x</mi><mi>i</mi></msub></mrow><mo fence>|</mo>",
      "<mi>\u2264</mi><munder><mtext>sup</mtext><mi>t</mi></munder>", "<mi>\u2016</mi><mi>x</mi>", "<mi>t</mi>",
      "<mi>\u2016</mi>"}},
    {"(a+b)^2 &= a^2 + 2ab + b^2 \\\\ (a-b)^2 &= a^2 - 2ab + b^2 (align*)",
     {"<mtable><mtr><mtd>",
      "<msup><mrow><mo fence>(</mo><mrow><mrow><mi>a</mi><mo>+</mo><mi>b</mi></mrow></mrow><mo fence>)</mo></"
      "mrow><mn>2</mn></msup><mo>=</mo>",
      "<msup><mi>a</mi><mn>2</mn></msup><mo>+</mo><mn>2</mn>", "<mi>a</mi>",
      "<mi>b</mi><mo>+</mo><msup><mi>b</mi><mn>2</mn></msup>", "</mtd></mtr><mtr><mtd>",
      "<mi>a</mi><mo>\u2212</mo><mi>b</mi>", "<mo>=</mo>", "<mo>\u2212</mo><mn>2</mn>", "</mtd></mtr></mtable>"}},
    {"\\left( \\sum_{i} |a_i b_i| \\right)^2 \\le \\sum_i a_i^2 \\sum_i b_i^2",
     {"<msup><mrow><mo fence>(</mo>", "<munder><mo>\u2211</mo><mi>i</mi></munder>",
      "<mo fence>|</mo><mrow><mrow><msub><mi>a</mi><mi>i</mi></msub><msub><mi>b</mi><mi>i</mi></msub></mrow></"
      "mrow><mo fence>|</mo>",
      "<mo fence>)</mo></mrow><mn>2</mn></msup><mi>\u2264</mi>", "<munder><mo>\u2211</mo><mi>i</mi></munder>",
      "<msubsup><mi>a</mi><mi>i</mi><mn>2</mn></msubsup>",
      "<munder><mo>\u2211</mo><mi>i</mi></munder><msubsup><mi>b</mi><mi>i</mi><mn>2</mn></msubsup>"}},
    {"f(x) \\stackrel{\\text{def}}{=} \\sum_{n\\geq 0} c_n x^n, \\qquad \\mathbb{E}[X] = \\int_{\\Omega} "
     "X\\,d\\mathbb{P}",
     {"<mi>f</mi>", "<mover>", "=", "<mtext>def</mtext></mover>",
      "<munder><mo>\u2211</mo><mrow><mi>n</mi><mi>\u2265</mi><mn>0</mn></mrow></munder>",
      "<msub><mi>c</mi><mi>n</mi></msub><msup><mi>x</mi><mi>n</mi></msup>", "<mi>\U0001D53C</mi>",
      "<mo fence>[</mo><mrow><mi>X</mi></mrow><mo fence>]</mo>", "<mo>=</mo>", "<mo>\u222B</mo><mi>\u03A9</mi>",
      "<mi>X</mi><mi>d</mi><mi>\u2119</mi>"}},
    {"\\frac{1}{1+\\frac{1}{1+\\frac{1}{x}}} = \\frac{x+1}{2x+1}",
     {"<mfrac><mn>1</mn><mrow><mn>1</mn><mo>+</mo><mfrac><mn>1</mn><mrow><mn>1</mn><mo>+</mo><mfrac><mn>1</mn><mi>x</"
      "mi></mfrac></mrow></mfrac></mrow></mfrac><mo>=</mo>",
      "<mfrac><mrow><mi>x</mi><mo>+</mo><mn>1</mn></mrow><mrow><mn>2</mn>", "<mi>x</mi><mo>+</mo><mn>1</mn>",
      "</mfrac>"}},
    {"\\boxed{E = mc^2}", {"<mi>E</mi><mo>=</mo><mi>m</mi>", "<msup><mi>c</mi><mn>2</mn></msup>"}},
    {"\\tilde{\\rho}(k) = \\int \\rho(x)\\, e^{-ikx}\\,dx",
     {"<mover><mi>\u03C1</mi><mo>~</mo></mover>", "<mi>k</mi>", "<mo>=</mo>", "<mo>\u222B</mo>", "<mi>\u03C1</mi>",
      "<msup><mi>e</mi>", "<mo>\u2212</mo><mi>i</mi>", "<mi>k</mi><mi>x</mi>", "</msup><mi>d</mi><mi>x</mi>"}},
    {"\\dot{x} = \\frac{\\partial H}{\\partial p}, \\quad \\dot{p} = -\\frac{\\partial H}{\\partial q}",
     {"<mover><mi>x</mi><mo>\u02D9</mo></mover><mo>=</mo><mfrac><mrow><mi>\u2202</mi><mi>H</mi></"
      "mrow><mrow><mi>\u2202</"
      "mi><mi>p</mi></mrow></mfrac>",
      "<mi>,</mi>", "<mover><mi>p</mi><mo>\u02D9</mo></mover><mo>=</mo>", "<mo>\u2212</mo>",
      "<mi>\u2202</mi><mi>H</mi>", "<mrow><mi>\u2202</mi><mi>q</mi></mrow></mfrac>"}},
    {"\\begin{split} (x+1)^3 &= (x+1)(x^2 + 2x + 1) \\\\ &= x^3 + 3x^2 + 3x + 1 \\end{split}",
     {"<mtable><mtr><mtd>",
      "<msup><mrow><mo fence>(</mo><mrow><mrow><mi>x</mi><mo>+</mo><mn>1</mn></mrow></mrow><mo fence>)</mo></"
      "mrow><mn>3</mn></msup><mo>=</mo>",
      "<msup><mi>x</mi><mn>2</mn></msup><mo>+</mo><mn>2</mn>", "</mtd></mtr><mtr><mtd>", "=",
      "<msup><mi>x</mi><mn>3</mn></msup><mo>+</mo><mn>3</mn>", "<msup><mi>x</mi><mn>2</mn></msup><mo>+</mo><mn>3</mn>",
      "<mi>x</mi><mo>+</mo><mn>1</mn>", "</mtd></mtr></mtable>"}},
    {"[0,1)", {"<mo fence>[</mo>", "0", "1", "<mo fence>)</mo>"}},
    {"P(A|B)", {"<mi>P</mi><mrow><mo fence>(</mo>", "<mi>A</mi><mi>\u2223</mi><mi>B</mi>", "<mo fence>)</mo>"}},
    {"50\\%", {"<mn>50</mn><mtext>%</mtext>"}},
    {"\\Omega\\setminus S", {"<mi>\u03A9</mi><mi>\u2216</mi><mi>S</mi>"}},
    {"\\sum_i (a_i + b_i)^2 \\le 4",
     {"<mo>\u2211</mo><mi>i</mi>",
      "<msup><mrow><mo fence>(</mo><mrow><mrow><msub><mi>a</mi><mi>i</mi></msub><mo>+</mo><msub><mi>b</mi><mi>i</mi></"
      "msub></mrow></mrow><mo fence>)</mo></mrow><mn>2</mn></msup>",
      "<mi>\u2264</mi><mn>4</mn>"}},
    // The document's own commands, then the constructs of amsmath beyond the basic ones.
    {"\\R^n", {"<msup><mi>\u211D</mi><mi>n</mi></msup>"}},
    {"\\norm{x}^2 &= \\sum_{i} x_i^2",
     {"<msup><mrow><mo fence>\u2016</mo><mrow><mi>x</mi></mrow><mo fence>\u2016</mo></mrow><mn>2</mn></msup><mo>=</mo>",
      "<munder><mo>\u2211</mo><mi>i</mi></munder><msubsup><mi>x</mi><mi>i</mi><mn>2</mn></msubsup>"}},
    {"\\Tr(AB) &= \\Tr(BA)",
     {"<mtext>Tr</mtext>", "<mo fence>(</mo><mrow><mrow><mi>A</mi><mi>B</mi></mrow></mrow><mo fence>)</mo>",
      "<mo>=</mo>", "<mtext>Tr</mtext>",
      "<mo fence>(</mo><mrow><mrow><mi>B</mi><mi>A</mi></mrow></mrow><mo fence>)</mo>"}},
    {"\\genfrac{[}{]}{0pt}{}{n}{k}",
     {"<mo fence>[</mo><mrow><mtable><mtr><mtd><mi>n</mi></mtd></mtr><mtr><mtd><mi>k</mi></mtd></mtr></mtable></"
      "mrow><mo fence>]</mo>"}},
    {"\\sideset{}{'}\\sum_{n<k} a_n",
     {"<msup><munder><mi>\u2211</mi><mrow><mi>n</mi><mo>&lt;</mo><mi>k</mi></mrow></munder><mi>\u2032</mi></msup>",
      "<msub><mi>a</mi><mi>n</mi></msub>"}},
    {"\\sin^2\\theta + \\cos^2\\theta = 1",
     {"<msup><mtext>sin</mtext><mn>2</mn></msup>", "<mi>\u03B8</mi><mo>+</mo><msup><mtext>cos</mtext><mn>2</mn></msup>",
      "<mi>\u03B8</mi><mo>=</mo><mn>1</mn>"}},
    {"\\begin{array}{lcr} a & b & c \\\\ \\hline 1 & 2 & 3 \\end{array}",
     {"<mtable><mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd><mtd><mi>c</mi></mtd></mtr><mtr><mtd><mn>1</mn></"
      "mtd><mtd><mn>2</mn></mtd><mtd><mn>3</mn></mtd></mtr></mtable>"}},
    {"\\begin{pmatrix} a & b & c \\\\ \\hdotsfor{3} \\\\ x & y & z \\end{pmatrix}",
     {"<mo fence>(</mo><mrow><mtable><mtr><mtd><mi>a</mi></mtd><mtd><mi>b</mi></mtd><mtd><mi>c</mi></mtd></mtr>",
      "<mtr><mtd><mi>\u2026</mi></mtd><mtd><mi>\u2026</mi></mtd><mtd><mi>\u2026</mi></mtd></mtr>",
      "<mtr><mtd><mi>x</mi></mtd><mtd><mi>y</mi></mtd><mtd><mi>z</mi></mtd></mtr></mtable></mrow><mo fence>)</mo>"}},
};

// A paper's worth of formulas: every one arrives as a formula object of the structure
// and characters it has in LaTeX, and the numbers and references are those LaTeX gives.
TEST(OfficeMathInLibreOffice, TheFormulasOfAPaper) {
  // Follows the same route as the test above, then checks three things in turn: the structure of
  // each formula, the sequence of the displays with their numbers, and the sentences that refer to
  // them.
  std::string dir = MakeTempDir("papyrine-omath-");
  // The .aux file is where LaTeX records the labels and their numbers. It is copied next to the
  // source under the same base name, which is how the two belong together.
  for (const char* ext : {".tex", ".aux"})
    WriteFile(dir + "/paper" + ext, ReadFile(std::string(FIXTURES_DIR) + "/math/paper" + ext));
  RunResult run = RunProgram({PAPYRINE_BIN, "-M96", "paper.tex"}, "", 300, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // The exit status alone does not show this: the program can finish with 0 and still have written
  // such a message, so the error output is searched as well.
  EXPECT_EQ(run.err.find("not found"), std::string::npos) << run.err;
  std::string rtf = ReadFile(dir + "/paper.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  // The columns of the array keep their justification (LibreOffice's MathML does not show it).
  EXPECT_NE(rtf.find("{\\mmcJc left}}}{\\mmc{\\mmcPr{\\mcount 1}{\\mmcJc center}}}{\\mmc{\\mmcPr{\\mcount "
                     "1}{\\mmcJc right}}}}}{\\mmr{\\me {\\mr a}}"),
            std::string::npos);
  // The RTF has been checked as text by now. The column justification above is tested there
  // because it can no longer be seen after this conversion.
  std::optional<std::string> odt = RtfToFlatOdtWithLibreOffice(dir + "/paper.rtf");
  SKIP_OR_FAIL_WITHOUT(odt.has_value(), "LibreOffice");
  std::vector<std::string> f = Formulas(*odt);
  // kPaper and f are both indexed by k in the loop, so their lengths must agree first. Each row of
  // a numbered alignment counts as one formula, whereas an align* or a split is a single one whose
  // rows are in an <mtable>.
  ASSERT_EQ(f.size(), std::size(kPaper)) << *odt;
  for (size_t k = 0; k < f.size(); k++) {
    // The reduction is needed before the comparison: the pieces contain forms like "<mo fence>",
    // which do not occur in the raw MathML.
    std::string structure = Structure(f[k]);
    // The message gives the index, the LaTeX and the reduced structure. The last is in the same
    // form as the pieces, so a changed piece can be taken from it directly.
    EXPECT_TRUE(InOrder(structure, kPaper[k].pieces)) << "formula " << k << ", " << kPaper[k].latex << ":\n"
                                                      << structure;
  }
  std::optional<std::string> text = RtfToTextWithLibreOffice(dir + "/paper.rtf");
  ASSERT_TRUE(text.has_value());
  // Each display is a paragraph of its own that begins with a tab; a numbered one ends
  // with its number after a second tab. (The unnumbered align* is one centred zone.)
  std::vector<std::string> displays;
  // Selects the displays by their leading tab alone. Prose, an \intertext paragraph and empty
  // lines do not begin with one and are left out, so a display that loses its tab is missing from
  // the list.
  for (const std::string& line : Lines(*text))
    if (!line.empty() && line[0] == '\t') displays.push_back(line);
  // One entry for each display in document order, 34 in all, of which 17 have a number. The
  // formula itself leaves no characters in the text export: a numbered display is just tab, tab
  // and number, an unnumbered one a single tab.
  const std::vector<std::string> numbers = {"\t\t(1)",  "\t",       "\t\t(2)",  "\t\t(3)",  "\t\t(4)", "\t", "\t\t(5)",
                                            "\t",       "\t\t(6)",  "\t",       "\t",       "\t\t(7)", "\t", "\t",
                                            "\t\t(8)",  "\t",       "\t",       "\t\t(9)",  "\t",      "\t", "\t\t(10)",
                                            "\t\t(11)", "\t",       "\t\t(12)", "\t",       "\t",      "\t", "\t\t(13)",
                                            "\t\t(14)", "\t\t(15)", "\t\t(16)", "\t\t(17)", "\t",      "\t"};
  // Comparing the whole vectors checks the number of displays, their order and their numbering at
  // once. A number given to the wrong display fails even if the set of numbers is still right.
  EXPECT_EQ(displays, numbers) << *text;
  EXPECT_NE(text->find("So (1) with (2) fixes the norm; (3), (4) and (5) are three of the four field equations; "
                       "(6), (7), (8) and (9) come next; then (10) and (11), (12), (13) and (14), and last "
                       "equation\u00A015."),
            std::string::npos)
      << *text;
  // The text of an \intertext stands between the rows it parts, as a paragraph of its own.
  EXPECT_TRUE(InOrder(*text, {"\t\t(16)\n", "and for two matrices\n", "\t\t(17)\n"})) << *text;
  // These two numbers are on either side of the \intertext, so this shows that the numbering runs
  // on across it for the references too.
  EXPECT_NE(text->find("Hence (16) and (17)."), std::string::npos) << *text;
  // A failed ASSERT returns from the test before this line, and the directory with the RTF then
  // stays on disk. A failed EXPECT does not stop the test, so the directory is removed in that
  // case.
  RemoveTree(dir);
}

// Counts the places where the piece begins. The search goes on one character further, not behind
// the match, so overlapping matches count separately: "aa" occurs twice in "aaa". The pieces used
// below cannot overlap themselves. An empty piece would give the length of the text plus one.
size_t Count(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) n++;
  return n;
}

// Each zone carries its TeX rendering as the picture for readers without Office Math,
// with the bitmap bits and without them; LibreOffice still makes formula objects of them.
TEST(OfficeMathInLibreOffice, BitmapsBecomeTheZonesPictures) {
  // Asked first, before any file is written, because the pictures need both programs: latex to set
  // the formulas and dvips to process its output. If one of them is absent, there is nothing here
  // to test.
  SKIP_OR_FAIL_WITHOUT(!FindProgram("latex").empty() && !FindProgram("dvips").empty(), "TeX");
  std::string dir = MakeTempDir("papyrine-omath-");
  WriteFile(dir + "/omath.tex", ReadFile(std::string(FIXTURES_DIR) + "/math/omath.tex"));
  RunResult run = RunProgram({PAPYRINE_BIN, "-M96", "omath.tex"}, "", 300, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // 8 is the number of formulas in omath.tex, the same as the rows expected in the first test, so
  // a formula added to the fixture changes the counts here as well. The file is read now because
  // the next run writes to the same name.
  EXPECT_EQ(Count(ReadFile(dir + "/omath.rtf"), "{\\mmathPict{\\shppict"), 8u);
  // 108 is 96 + 8 + 4: the Office Math bits of the first run stay set and the two bitmap bits are
  // added. Formulas therefore still come out as zones, now together with bitmaps.
  run = RunProgram({PAPYRINE_BIN, "-M108", "omath.tex"}, "", 300, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  // Must be read again after the second run, since all the counts below are about its output and
  // not about that of -M96.
  std::string rtf = ReadFile(dir + "/omath.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  // The brace directly after the word keeps this count to the zones themselves: "\mmathPict{" has
  // other letters in that place and does not match.
  EXPECT_EQ(Count(rtf, "\\mmath{"), 8u);
  EXPECT_EQ(Count(rtf, "{\\mmathPict{\\shppict"), 8u);
  // \pngblip marks PNG data in an RTF picture. One for each zone means that each formula got its
  // own bitmap and that none was written a second time outside its zone. The error output is
  // printed because a failed rendering is the likely cause of a lower count.
  EXPECT_EQ(Count(rtf, "\\pngblip"), 8u) << run.err;
  std::optional<std::string> odt = RtfToFlatOdtWithLibreOffice(dir + "/omath.rtf");
  SKIP_OR_FAIL_WITHOUT(odt.has_value(), "LibreOffice");
  // The number is enough here. The structure of these same eight formulas is compared in the first
  // test, and this one asks only whether the added pictures keep LibreOffice from making formula
  // objects.
  EXPECT_EQ(Formulas(*odt).size(), 8u);
}

}  // namespace
