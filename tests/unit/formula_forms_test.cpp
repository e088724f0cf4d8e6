// Each formula in both of its written forms: the linear Unicode result of an equation
// field and the Office Math structure. A command taught to the reading shows in both,
// and the rows and cells of a grid are cut at the same places in every form.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "defs/definitions.h"
#include "math/equation.h"
#include "math/fields.h"
#include "math/grid.h"
#include "math/linear.h"
#include "math/omath.h"
#include "test_env.h"

namespace {

struct Form {
  const char* latex;
  const char* linear;  // UTF-8
  const char* tree;    // OfficeMathTree's bracketed form
};

const Form kForms[] = {
    // Fractions: a vulgar fraction where Unicode has one, and grouping by parentheses.
    {"\\frac{1}{2}", "½", "(frac 1 2)"},
    {"\\frac{a+b}{c}", "(a+b)/c", "(frac [a + b] c)"},
    {"\\binom{n}{k}", "(n¦k)", "(delim () (frac nobar n k))"},
    // Scripts: Unicode script characters where all of them exist.
    {"x_i^2", "xᵢ²", "(scr _^ x i 2)"},
    {"x^{n+1}", "xⁿ⁺¹", "(scr ^ x [n + 1])"},
    {"f''", "f″", "(scr ^ f \\u8242\\'3f\\u8242\\'3f)"},
    // Roots.
    {"\\sqrt{x+1}", "√(x+1)", "(rad [] [x + 1])"},
    {"\\sqrt[3]{x}", "∛x", "(rad 3 x)"},
    {"\\sqrt[n]{x}", "ⁿ√x", "(rad n x)"},
    // Fences, grown and sized.
    {"\\left( \\frac{a}{b} \\right)", "(a/b)", "(delim () (frac a b))"},
    {"\\left\\{ x \\right.", "{x", "(delim \\{ x)"},
    {"\\bigl( x \\bigr)", "(x)", "( x )"},
    // Accents and lines.
    {"\\hat{x}", "x̂", "(acc \\u770\\'3f x)"},
    {"\\vec{v}", "v⃗", "(acc \\u8407\\'3f v)"},
    {"\\overline{ab}", "a̅b̅", "(bar [a b])"},
    // Operators with limits, and functions.
    {"\\sum_{i=1}^{n} x_i", "∑ᵢ₌₁ⁿ xᵢ", "(nary _^ \\u8721\\'3f [i = 1] n (scr _ x i))"},
    {"\\lim_{x \\to 0} f(x)", "lim_(x→0) f(x)", "(func (scr _ 'lim [x \\u8594\\'3f 0]) f) ( x )"},
    {"\\sin x", "sin x", "(func 'sin x)"},
    // Matrices and cases.
    {"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}", "(a, b; c, d)", "(delim () (matrix [a b] [c d]))"},
    {"\\begin{cases} 1 & x>0 \\\\ 0 & \\text{otherwise} \\end{cases}", "{1, x>0; 0, otherwise",
     "(delim \\{ (matrix/ll [1 [x > 0]] [0 'otherwise]))"},
    {"\\begin{aligned} a &= b \\\\ c &= d \\end{aligned}", "a=b\nc=d", "(eqarr [a &= b] [c &= d])"},
    // Text, operator names, alphabets.
    {"\\text{if } x", "if x", "'if  x"},
    {"\\operatorname{tr} A", "tr A", "(func 'tr A)"},
    {"\\mathbb{R}", "ℝ", "'\\u8477\\'3f"},
    // A user's macro is read as its expansion.
    {"\\abs{x}", "|x|", "(delim || x)"},
    // An unknown command keeps its name.
    {"\\foo x", "foox", "'\\\\foo x"},
    // The splitter: a row break's bracket after a line end and its star, "&" in
    // braces, "\\" inside an inner environment.
    {"\\begin{matrix} a \\\\\n[2pt] b \\end{matrix}", "a; b", "(matrix a b)"},
    {"\\begin{matrix} a \\\\*[2pt] b \\end{matrix}", "a; b", "(matrix a b)"},
    {"\\begin{matrix} {a & b} & c \\end{matrix}", "a\tb, c", "(matrix [[a b] c])"},
    {"\\begin{matrix} \\begin{matrix} a \\\\ b \\end{matrix} & c \\end{matrix}", "a; b, c",
     "(matrix [(matrix a b) c])"},
};

TEST(FormulaForms, LinearAndOfficeMathAgree) {
  RtfCapture env;
  newDefinition("abs", "\\lvert#1\\rvert", 1);
  for (const Form& f : kForms) {
    EXPECT_EQ(LinearForm(f.latex), f.linear) << f.latex;
    EXPECT_EQ(OfficeMathTree(f.latex), f.tree) << f.latex;
  }
  ResetDefinitions();
}

struct Split {
  const char* body;
  std::vector<std::vector<std::string>> rows;  // each row's cells
};

TEST(GridSplit, RowsAndCells) {
  const Split cases[] = {
      {"a & b \\\\ c & d", {{"a ", " b "}, {" c ", " d"}}},
      // A row break's star and its space in brackets belong to it, on the next line too.
      {"a \\\\*[1pt] b", {{"a "}, {" b"}}},
      {"a \\\\\n[2pt] b", {{"a "}, {" b"}}},
      {"a \\\\ \t\n [2pt] b", {{"a "}, {" b"}}},
      // A bracket that is not the row break's stays when text comes first.
      {"a \\\\ x [2] b", {{"a "}, {" x [2] b"}}},
      // "&" and "\\" in braces or inner environments are not the grid's.
      {"{a & b} & c", {{"{a & b} ", " c"}}},
      {"\\text{a \\\\ b} \\\\ c", {{"\\text{a \\\\ b} "}, {" c"}}},
      {"\\begin{matrix} a & b \\\\ c \\end{matrix} & d \\\\ e",
       {{"\\begin{matrix} a & b \\\\ c \\end{matrix} ", " d "}, {" e"}}},
      // Escaped characters are neither separators nor braces.
      {"\\& \\{ & b", {{"\\& \\{ ", " b"}}},
      // A final row break leaves an empty last row.
      {"a \\\\", {{"a "}, {""}}},
      // A stray closing brace does not stop the cutting after it.
      {"a } & b \\\\ c", {{"a } ", " b "}, {" c"}}},
  };
  for (const Split& c : cases) {
    std::vector<std::vector<std::string>> got;
    for (const GridRow& row : SplitGrid(c.body)) got.emplace_back(row.cells.begin(), row.cells.end());
    EXPECT_EQ(got, c.rows) << c.body;
  }
}

TEST(GridSplit, EveryFormCutsTheSameRows) {
  RtfCapture env;
  // The display's rows, the number of columns of its field, the linear result and the
  // Office Math matrix all see two rows of two cells, the bracket on the line after
  // the row break being the break's own.
  const std::string body = "a & {b & c} \\\\\n[2pt] d & \\begin{matrix} e \\\\ f \\end{matrix}";
  EXPECT_EQ(SplitEquationRows(body),
            (std::vector<std::string>{"a & {b & c} ", " d & \\begin{matrix} e \\\\ f \\end{matrix}"}));
  EXPECT_EQ(GridColumns(body), 2);
  EXPECT_EQ(LinearForm("\\begin{matrix}" + body + "\\end{matrix}"), "a, b\tc; d, e; f");
  EXPECT_EQ(OfficeMathTree("\\begin{matrix}" + body + "\\end{matrix}"), "(matrix [a [b c]] [d (matrix e f)])");
}

TEST(GridSplit, BodyEndsAtItsOwnEnd) {
  struct {
    const char* text;
    size_t end;
  } cases[] = {
      {"a \\end{matrix}", 2},    {"\\begin{x} b \\end{x} \\end{y}", 20}, {"{\\end{x}} \\end{y}", 10},
      {"\\endgraf \\end{y}", 9}, {"a \\\\ b", std::string::npos},
  };
  for (const auto& c : cases) EXPECT_EQ(GridBodyEnd(c.text, 0), c.end) << c.text;
}

}  // namespace
