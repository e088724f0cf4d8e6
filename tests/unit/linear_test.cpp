/*
 * Checks how LaTeX math becomes one line of Unicode text, how that text is escaped for RTF, and
 * how an equation is cut into rows. Most tests walk a table and compare whole strings, so the
 * spacing and the choice between script characters and a caret are part of what is fixed. Broken,
 * very deep and self-calling input must also end with a result. User commands and the field
 * separator are shared state, so the tests that change them put them back at their end.
 */
#include "math/linear.h"

#include <gtest/gtest.h>

#include "defs/definitions.h"
#include "math/equation.h"
#include "test_env.h"

namespace {

// The LinearRtf table reuses this pair one stage later: there latex holds text that is already
// linear, and linear holds the RTF expected from it.
struct Case {
  const char* latex;
  const char* linear;
};

TEST(LinearForm, Constructs) {
  // A script uses Unicode script characters only if its whole content has them: x^{10} gives x¹⁰,
  // but π has none, so e^{i\pi} becomes e^(iπ). The two limits of an operator are decided
  // separately, as in ∑ₖ₌₀^∞. A fraction's part gets parentheses when it holds an operator or a
  // blank, but not when one fence encloses it all: |x| stays bare, while |a|+|b| and (a)(b) are
  // wrapped although they start and end with a fence. An "&" becomes a tab at top level, a comma
  // in a matrix and nothing in split.
  const Case cases[] = {
      {"x^2", "x²"},
      {"x^{10}", "x¹⁰"},
      {"a_i^{2}", "aᵢ²"},
      {"e^{i\\pi}", "e^(iπ)"},
      {"x_{\\text{max}}", "xₘₐₓ"},
      {"x^*", "x*"},
      {"x^{\\ast}", "x^∗"},
      {"\\frac{1}{2}", "½"},
      {"\\frac{3}{4} + \\tfrac{1}{3}", "¾+⅓"},
      {"\\frac{a}{b}", "a/b"},
      {"\\frac{a+b}{c-d}", "(a+b)/(c−d)"},
      {"\\dfrac{\\alpha}{2\\pi}", "α/2π"},
      {"\\frac{\\frac{1}{x}}{y}", "(1/x)/y"},
      {"\\frac{a}{\\lvert x \\rvert} + \\frac{\\langle u \\rangle}{[n]}", "a/|x|+⟨u⟩/[n]"},
      {"\\frac{|a|+|b|}{2} + \\frac{(a)(b)}{2}", "(|a|+|b|)/2+((a)(b))/2"},
      {"\\sqrt{x}", "√x"},
      {"\\sqrt{x+1}", "√(x+1)"},
      {"\\sqrt[3]{x}", "∛x"},
      {"\\sqrt[n]{x}", "ⁿ√x"},
      {"\\sum_{i=1}^{n} i", "∑ᵢ₌₁ⁿ i"},
      {"\\sum\\limits_{k=0}^{\\infty} a_k", "∑ₖ₌₀^∞ aₖ"},
      {"\\int_0^1 f(x)\\,dx", "∫₀¹ f(x) dx"},
      {"\\int_{-\\infty}^{\\infty} e^{-x^2} dx", "∫_(−∞)^∞ e^(−x²)dx"},
      {"\\prod_{p} p", "∏ₚ p"},
      {"\\lim_{x \\to 0} \\frac{\\sin x}{x}", "lim_(x→0) (sin x)/x"},
      {"\\sin(x) + \\cos^2 y", "sin(x)+cos² y"},
      {"\\left\\langle x \\right\\rangle", "⟨x⟩"},
      {"\\left( a \\right]", "(a]"},
      {"\\left. f \\right|_{0}^{1}", "f|₀¹"},
      {"\\left\\lvert z \\right\\rvert + \\left\\| v \\right\\|", "|z|+‖v‖"},
      {"\\bigl( x \\bigr)", "(x)"},
      {"\\mathbb{R}^n \\subset \\mathbb{C}", "ℝⁿ⊂ℂ"},
      {"\\mathbb{E}", "𝔼"},
      {"\\mathcal{L} + \\mathcal{A}", "ℒ+𝒜"},
      {"\\mathrm{d}x + \\mathbf{v}", "dx+v"},
      {"\\hat{x} + \\vec{v} + \\dot{q} + \\ddot{q} + \\bar{z} + \\tilde{n}",
       "x\u0302+v\u20d7+q\u0307+q\u0308+z\u0304+n\u0303"},
      {"\\widehat{ab}", "(ab)̂"},
      {"\\overline{ab}", "a̅b̅"},
      {"\\underline{x}", "x̲"},
      {"\\overbrace{a+b}^{n}", "(a+b)⏞ⁿ"},
      {"\\binom{n}{k}", "(n¦k)"},
      {"\\stackrel{\\text{def}}{=}", "=ᵈᵉᶠ"},
      {"\\text{if } x > 0", "if x>0"},
      {"\\operatorname{Tr} A", "Tr A"},
      {"a - b \\pm c \\cdot d \\times e", "a−b±c⋅d×e"},
      {"f'(x) + g''", "f′(x)+g″"},
      {"\\alpha\\beta\\Gamma\\omega", "αβΓω"},
      {"x \\leq y \\neq z \\approx w", "x≤y≠z≈w"},
      {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}", "(a, b; c, d)"},
      {"\\begin{bmatrix} 1 & 0 \\\\ 0 & 1 \\end{bmatrix}", "[1, 0; 0, 1]"},
      {"\\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix}", "|a, b; c, d|"},
      {"\\begin{cases} x & x > 0 \\\\ -x & \\text{otherwise} \\end{cases}", "{x, x>0; −x, otherwise"},
      {"\\begin{array}{cc} 1 & 2 \\\\ 3 & 4 \\end{array}", "1, 2; 3, 4"},
      {"\\begin{split} a &= b \\\\ &= c \\end{split}", "a=b\n=c"},
      {"a &= b \\label{eq:x}", "a\t=b"},
      {"x \\\\ y", "x\ny"},
      {"x \\\\[2pt] y", "x\ny"},
      {"y = 2 \\tag{A} \\nonumber \\notag", "y=2"},
      {"a \\quad b \\qquad c", "a\u2003b\u2003\u2003c"},
      {"\\{ x \\}", "{x}"},
      {"x \\pmod{n}", "x (mod n)"},
  };
  for (const Case& c : cases) EXPECT_EQ(LinearForm(c.latex), c.linear) << c.latex;
}

TEST(LinearForm, BrokenInputGivesAResult) {
  // Missing arguments, unclosed groups and environments end the formula where the
  // text ends; nothing is read past it.
  const Case cases[] = {
      {"\\frac{a}", "a/"}, {"\\frac", "/"},   {"\\sqrt", "√"},
      {"x^", "x^"},        {"{a + b", "a+b"}, {"\\begin{pmatrix} a & b", "(a, b)"},
      {"\\left( x", "(x"}, {"\\", ""},
  };
  // The unclosed pmatrix still gets its closing parenthesis, whereas \left( without a \right stays
  // open.
  for (const Case& c : cases) EXPECT_EQ(LinearForm(c.latex), c.linear) << c.latex;
}

TEST(LinearForm, DeepNestingIsCutOffNotCrashed) {
  std::string latex;
  // Builds 5000 fractions, each in the denominator of the one before, with a single x at the
  // centre.
  for (int i = 0; i < 5000; i++) latex += "\\frac{1}{";
  latex += "x";
  for (int i = 0; i < 5000; i++) latex += "}";
  std::string out = LinearForm(latex);
  // The exact text depends on where the nesting is cut off, so just two things are asked: the
  // outer fractions are still written as such, and the innermost x is not lost.
  EXPECT_NE(out.find("1/"), std::string::npos);
  EXPECT_NE(out.find('x'), std::string::npos);
}

TEST(LinearForm, UserCommandsAreExpanded) {
  RtfCapture env;
  newDefinition("cA", "\\mathcal{A}", 0);
  newDefinition("abs", "\\lvert#1\\rvert", 1);
  // The fourth argument is the default of #1, which makes #1 optional and read from brackets. In
  // \pair{u}{v} it is therefore 0, {u} fills #2, and {v} is left over as ordinary text: ⟨0,u⟩v.
  newDefinition("pair", "\\langle #1, #2\\rangle", 2, std::string("0"));
  newDefinition("again", "a\\again", 0);
  // Each round doubles the argument, ab to abab and so on, so the text grows exponentially, where
  // \again adds one letter a round.
  newDefinition("dup", "\\dup{#1#1}", 1);
  const Case cases[] = {
      {"\\cA + \\abs{x} = 1", "𝒜+|x|=1"},
      {"\\frac{\\cA}{\\abs{x}}", "𝒜/|x|"},
      {"\\pair{u}{v} + \\pair[w]{u}{v}", "⟨0,u⟩v+⟨w,u⟩v"},
      {"\\text{by \\cA}", "by 𝒜"},
  };
  for (const Case& c : cases) EXPECT_EQ(LinearForm(c.latex), c.linear) << c.latex;
  // A command that calls itself or doubles its argument ends at the bounds, with the
  // input stack as it was.
  int depth = SourceDepth();
  std::string again = LinearForm("\\again");
  // How many letters come out depends on the bound, so the start alone is compared.
  EXPECT_EQ(again.substr(0, 4), "aaaa");
  std::string dup = LinearForm("x + \\dup{ab}");
  EXPECT_EQ(dup.substr(0, 2), "x+");
  EXPECT_EQ(SourceDepth(), depth);
  ResetDefinitions();
}

TEST(LinearRtf, EscapesAndUnicode) {
  // A character past U+FFFF is split first: U+1D53C gives D835 and DD3C, which are 55349 - 65536 =
  // -10187 and 56636 - 65536 = -8900. The blank after \tab and \line ends the control word and is
  // not text.
  const Case cases[] = {
      {"a{b}\\c", "a\\{b\\}\\\\c"},
      {"x²", "x\\u178\\'3f"},
      {"∑", "\\u8721\\'3f"},
      {"⟨", "\\u10216\\'3f"},
      {"ℝ", "\\u8477\\'3f"},
      // Beyond the 16-bit range: a surrogate pair, each half a signed \u value.
      {"𝔼", "\\u-10187\\'3f\\u-8900\\'3f"},
      {"a\tb\nc", "a\\tab b\\line c"},
  };
  for (const Case& c : cases) EXPECT_EQ(LinearRtf(c.latex), c.linear) << c.latex;
}

TEST(LinearRtf, FieldTextEscapesParenthesesAndTheSeparator) {
  RtfCapture env;
  g_field_separator = ',';
  // The true argument asks for field text: parentheses and the separator in use get a backslash
  // that is itself escaped for RTF, so two stand in the output. The other of ',' and ';' stays
  // bare.
  EXPECT_EQ(LinearRtf("f(a,b);", true), "f\\\\(a\\\\,b\\\\);");
  g_field_separator = ';';
  EXPECT_EQ(LinearRtf("f(a,b);", true), "f\\\\(a,b\\\\)\\\\;");
  // Puts the comma back for the tests that run later; a failed EXPECT_EQ does not leave the
  // function, so this line is still reached.
  g_field_separator = ',';
}

TEST(EquationRows, SplitAtRowBreaksOutsideInnerEnvironments) {
  struct {
    const char* eq;
    std::vector<std::string> rows;
  } cases[] = {
      {"a &= b \\\\ c &= d", {"a &= b ", " c &= d"}},
      {"a \\\\* b \\\\[3pt] c", {"a ", " b ", " c"}},
      // The bracket may follow on the next line.
      {"a \\\\ \n [3pt] b", {"a ", " b"}},
      {"A = \\begin{pmatrix} 1 \\\\ 2 \\end{pmatrix} \\\\ B", {"A = \\begin{pmatrix} 1 \\\\ 2 \\end{pmatrix} ", " B"}},
      {"x", {"x"}},
  };
  // Rows keep the blanks around a break, while the break's star and bracketed space go with it.
  // Text without a break comes back as one row.
  for (auto& c : cases) EXPECT_EQ(SplitEquationRows(c.eq), c.rows) << c.eq;
}

}  // namespace
