/*
 * Feeds LaTeX formulas to the Office Math converter and compares what comes back with expected
 * text. Two views of a result are checked: the short notation of OfficeMathTree, which shows how a
 * formula was understood, and the RTF of OfficeMathBody and the zone functions, which shows what
 * is written out. The tree tests are tables of input and output run through TREES. Tests that
 * define commands change definitions held outside the test, so they set up an RtfCapture first and
 * call ResetDefinitions at the end. The later RTF tests add broken and very deep input, where
 * balanced braces matter more than the exact text.
 */
#include "math/omath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "defs/definitions.h"
#include "math/linear.h"
#include "test_env.h"

namespace {

// One formula and its expected result, both in C++ escapes, so "\\frac" is the LaTeX \frac.
struct Case {
  const char* latex;
  // In the tree tests, round brackets hold a structure with its kind first, square brackets hold a
  // row of several items or an empty part, and a leading apostrophe marks text that is not
  // ordinary math italic, such as 'sin. The OfficeMathRtf tables put RTF in this same field.
  const char* tree;
};

// EXPECT_EQ does not stop the test, so one wrong formula still lets the rest of the table run; the
// LaTeX is printed to tell which row failed.
void ExpectTrees(const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; c++) EXPECT_EQ(OfficeMathTree(c->latex), c->tree) << c->latex;
}

// Variadic because the preprocessor splits the braced rows at their commas; __VA_ARGS__ puts them
// back together. The block gives the array its own scope, so a test can use the macro several
// times, and the do-while makes it one statement that needs its semicolon.
#define TREES(...)                                   \
  do {                                               \
    const Case cases[] = {__VA_ARGS__};              \
    ExpectTrees(std::begin(cases), std::end(cases)); \
  } while (0)

TEST(OfficeMathTree, RunsAndSymbols) {
  TREES({"x+1", "x + 1"}, {"\\alpha\\Omega", "\\u945\\'3f \\u937\\'3f"}, {"a\\leq b", "a \\u8804\\'3f b"},
        {"\\infty", "\\u8734\\'3f"}, {"x\\to\\pm y", "x \\u8594\\'3f \\u177\\'3f y"}, {"\\sin x", "(func 'sin x)"},
        {"\\{a\\}", "\\{ a \\}"}, {"f'", "(scr ^ f \\u8242\\'3f)"});
}

TEST(OfficeMathTree, Scripts) {
  // The order of the scripts in the source does not matter: x_i^2 and x^2_i give one tree,
  // subscript first. A script with nothing before it keeps an empty base, which is why two spaces
  // stand in the tree of ^2.
  TREES({"x^2", "(scr ^ x 2)"}, {"x_i", "(scr _ x i)"}, {"x_i^2", "(scr _^ x i 2)"}, {"x^2_i", "(scr _^ x i 2)"},
        {"e^{-x}", "(scr ^ e [- x])"}, {"{a+b}^2", "(scr ^ [a + b] 2)"}, {"^2", "(scr ^  2)"});
}

TEST(OfficeMathTree, Fractions) {
  // \over and \choose stand between their operands, so the numerator is what came before them in
  // the group, or in the whole formula when there are no braces. Binomials are fractions without a
  // bar inside a delimiter.
  TREES({"\\frac{a}{b}", "(frac a b)"}, {"\\dfrac12", "(frac 1 2)"}, {"\\tfrac{x}{y+1}", "(frac x [y + 1])"},
        {"\\binom{n}{k}", "(delim () (frac nobar n k))"}, {"a \\over b", "(frac a b)"},
        {"{n \\choose k}", "(delim () (frac nobar n k))"}, {"\\frac{\\frac{1}{x}}{y}", "(frac (frac 1 x) y)"});
}

TEST(OfficeMathTree, Radicals) {
  TREES({"\\sqrt{x}", "(rad [] x)"}, {"\\sqrt[3]{x+1}", "(rad 3 [x + 1])"}, {"\\sqrt2", "(rad [] 2)"});
}

TEST(OfficeMathTree, BigOperators) {
  // The operand of a big operator ends before a relation or a plus: in \int_0^1 f = 1 only f
  // belongs to the integral, and in \sum_k a_k + b the b stays outside.
  TREES({"\\sum_{i=1}^{n} x_i", "(nary _^ \\u8721\\'3f [i = 1] n (scr _ x i))"},
        {"\\int_0^1 f = 1", "(nary _^ \\u8747\\'3f 0 1 f) = 1"}, {"\\prod p", "(nary \\u8719\\'3f p)"},
        {"\\sum_k a_k + b", "(nary _ \\u8721\\'3f k (scr _ a k)) + b"});
}

TEST(OfficeMathTree, Delimiters) {
  // The null delimiter "." prints nothing, so (delim | x) has only a right bar. \middle divides
  // the content into separate parts, here a and b, while \bigl and \bigr only size a bracket and
  // leave it a run.
  TREES({"\\left( x \\right)", "(delim () x)"}, {"\\left. x \\right|", "(delim | x)"},
        {"\\left\\langle a \\middle| b \\right\\rangle", "(delim \\u10216\\'3f\\u10217\\'3f a b)"},
        {"\\left\\lceil x \\right\\rceil", "(delim \\u8968\\'3f\\u8969\\'3f x)"},
        {"\\left\\| v \\right\\|", "(delim \\u8214\\'3f\\u8214\\'3f v)"}, {"\\bigl( x \\bigr)", "( x )"});
}

TEST(OfficeMathTree, AccentsBarsBraces) {
  TREES({"\\hat{x}", "(acc \\u770\\'3f x)"}, {"\\vec v", "(acc \\u8407\\'3f v)"}, {"\\overline{ab}", "(bar [a b])"},
        {"\\underbrace{a+b}_{n}", "(limlow (groupchr \\u9183\\'3f [a + b]) n)"},
        {"\\overbrace{x}^{k}", "(limupp (groupchr \\u9182\\'3f x) k)"}, {"\\overset{!}{=}", "(limupp = !)"},
        {"\\underset{x}{\\max}", "(limlow 'max x)"}, {"\\boxed{E}", "(box E)"});
}

TEST(OfficeMathTree, Fonts) {
  TREES({"\\mathbb{R}", "'\\u8477\\'3f"}, {"\\mathbb{A}", "'\\u-10187\\'3f\\u-8904\\'3f"}, {"\\mathrm{d}x", "'d x"},
        {"\\text{if } x", "'if  x"}, {"\\mathcal{L}", "'\\u8466\\'3f"}, {"\\operatorname{tr} A", "(func 'tr A)"});
}

TEST(OfficeMathTree, Matrices) {
  // Letters after the slash are column alignments, one to a column; pmatrix shows none, cases
  // gives ll and array takes them from its argument. An aligned block becomes an equation array
  // and keeps its & as the alignment point.
  TREES({"\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}", "(delim () (matrix [a b] [c d]))"},
        {"\\begin{cases} 1 & x>0 \\\\ 0 & \\text{else} \\end{cases}", "(delim \\{ (matrix/ll [1 [x > 0]] [0 'else]))"},
        {"\\begin{array}{cc} a & b \\end{array}", "(matrix/cc [a b])"},
        {"\\begin{aligned} a &= b \\\\ c &= d \\end{aligned}", "(eqarr [a &= b] [c &= d])"});
}

TEST(OfficeMathTree, LimitsOfSeveralRowsAndSpaces) {
  TREES({"\\sum_{\\substack{i<n\\\\j>0}} a", "(nary _ \\u8721\\'3f (matrix [i < n] [j > 0]) a)"},
        {"a\\phantom{bb}c", "a c"}, {"x\\quad y", "x \\u8195\\'3f y"}, {"\\pmb{x}", "'\\u-10187\\'3f\\u-9167\\'3f"});
}

TEST(OfficeMathTree, NegationsAndLabelledArrows) {
  // A negated sign becomes one character where the converter has it, as 8800 for \not=; otherwise
  // the combining stroke 824 follows the sign, as after \leq. An arrow's braced label goes above
  // it and the optional one below, outside the first.
  TREES({"a\\not= b", "a \\u8800\\'3f b"}, {"x \\not\\in A", "x \\u8713\\'3f A"},
        {"a \\not\\leq b", "a \\u8804\\'3f\\u824\\'3f b"}, {"\\xrightarrow{f} B", "(limupp \\u8594\\'3f f) B"},
        {"\\xleftarrow[n]{m}", "(limlow (limupp \\u8592\\'3f m) n)"});
}

// Brackets that a script or a partner of another kind ties together, and bars that pair
// up, are delimited groups; other brackets stay runs, a bar alone is the divides sign.
TEST(OfficeMathTree, BracketsAndBars) {
  // Bars do not pair across brackets. In A(I|I) B(J|J) each pair of parentheses holds a single
  // bar, so both become the divides sign 8739. In |I| A(I|I) the first two bars pair up and the
  // third, alone in its parentheses, does not. A closing bracket without an opener, as in x)^2,
  // takes the script by itself.
  TREES({"(a+b)^2", "(scr ^ (delim () [a + b]) 2)"}, {"f(x)", "f ( x )"},
        {"(a(b)c)^n", "(scr ^ (delim () [a ( b ) c]) n)"}, {"[0,1)", "(delim [) [0 , 1])"}, {"x)^2", "x (scr ^ ) 2)"},
        {"\\{a\\}_i", "(scr _ (delim \\{\\} a) i)"}, {"|x|", "(delim || x)"}, {"|x|^2", "(scr ^ (delim || x) 2)"},
        {"|a|+|b|", "(delim || a) + (delim || b)"}, {"\\{x | x>0\\}", "\\{ x \\u8739\\'3f x > 0 \\}"},
        {"\\lvert v\\rvert", "(delim || v)"}, {"\\left( |x| \\right)", "(delim () (delim || x))"},
        {"]0,1[", "(delim ][ [0 , 1])"}, {"[t,s[", "(delim [[ [t , s])"},
        {"A(I|I) B(J|J)", "A ( I \\u8739\\'3f I ) B ( J \\u8739\\'3f J )"},
        {"|I| A(I|I)", "(delim || I) A ( I \\u8739\\'3f I )"}, {"f\\Big|_{x=0}", "f (scr _ \\u8739\\'3f [x = 0])"},
        // A function's argument in braces of a set runs to the brace that closes them.
        {"\\log\\{x\\} y", "(func 'log [\\{ x \\}]) y"});
  // The operand of a big operator keeps its brackets whole and ends at one it did not open.
  TREES({"\\sum_i f(x,y) = 0", "(nary _ \\u8721\\'3f i [f ( x , y )]) = 0"},
        {"(\\prod_j x_j) H", "( (nary _ \\u8719\\'3f j (scr _ x j)) ) H"});
}

TEST(OfficeMathTree, UnknownCommandsStay) {
  // The name stays visible with its backslash, marked as text, and the braced argument is read as
  // ordinary content after it.
  TREES({"\\foo{x} + 1", "'\\\\foo x + 1"}, {"a \\weird b", "a '\\\\weird b"});
}

TEST(OfficeMathTree, GeneralizedFractionsAndSideScripts) {
  // A thickness of zero in any unit, 0pt or 0.0em, removes the bar; 0.4pt or an empty thickness
  // keeps it. A fraction without bar and without brackets is still wrapped in a delimiter that
  // shows no characters. Left side scripts become a prescript around the operator, right ones are
  // listed after its operand, with [] for one that is absent.
  TREES({"\\genfrac{}{}{0pt}{}{n+1}{2}", "(delim (frac nobar [n + 1] 2))"},
        {"{a \\atop b} c", "(delim (frac nobar a b)) c"},
        {"\\genfrac{\\langle}{\\rangle}{}{}{a}{b}", "(delim \\u10216\\'3f\\u10217\\'3f (frac a b))"},
        {"\\genfrac(]{0.4pt}{1}ab", "(delim (] (frac a b))"},
        {"\\genfrac{[}{.}{0.0em}{0}{a}{b}", "(delim [ (frac nobar a b))"}, {"\\genfrac{}{}{}{}{a}", "(frac a [])"},
        {"\\sideset{_*^*}{_*^*}\\prod_k", "(spre * * (nary _ post_^ \\u8719\\'3f k [] * *))"},
        {"\\sideset{}{'}\\sum_{i} E_i", "(nary _ post^ \\u8721\\'3f i (scr _ E i) [] \\u8242\\'3f)"},
        {"\\sideset{_a}{}\\sum x", "(spre a [] (nary \\u8721\\'3f x))"}, {"\\sideset{}{^b}X", "(scr ^ X b)"});
}

TEST(OfficeMathTree, ArrayColumnsRulesAndDots) {
  // Only alignments survive from a column specification: rules and @{...} are dropped, *{2}{r}
  // counts as rr, and a p column is set left, giving rrl in the second row. \hline and \cline add
  // no rows, and \hdotsfor{3} fills three cells with dots.
  TREES({"\\begin{array}{|l|r@{.}c|} \\hline a & b & c \\\\ \\hline \\end{array}", "(matrix/lrc [a b c])"},
        {"\\begin{array}{*{2}{r}p{2cm}} a&b&c\\end{array}", "(matrix/rrl [a b c])"},
        {"\\begin{array}{c} a \\\\ \\cline{1-1} b\\end{array}", "(matrix/c a b)"},
        // An escaped brace in a column's text does not hold the columns after it.
        {"\\begin{array}{l@{\\{}r} a & b \\end{array}", "(matrix/lr [a b])"},
        {"\\begin{cases} 1 & x>0 \\\\ 0 & \\end{cases}", "(delim \\{ (matrix/ll [1 [x > 0]] [0 []]))"},
        {"\\begin{matrix} a & b & c\\\\ \\hdotsfor[2]{3} \\\\ e&f&g\\end{matrix}",
         "(matrix [a b c] [\\u8230\\'3f \\u8230\\'3f \\u8230\\'3f] [e f g])"},
        {"\\begin{pmatrix} a & \\hdotsfor{2} \\end{pmatrix}", "(delim () (matrix [a \\u8230\\'3f \\u8230\\'3f]))"});
}

TEST(OfficeMathTree, FunctionsTakeTheirArguments) {
  // A function takes the next item together with its scripts, or a whole bracketed group, and a
  // script right after the name belongs to the name. With no usable argument, before a relation, a
  // closing bracket or the end, the name stays plain text. An opening bracket that is never closed
  // is taken alone, leaving x outside in \sin (x.
  TREES({"\\sin x^2", "(func 'sin (scr ^ x 2))"}, {"\\sin(x+y) z", "(func 'sin [( x + y )]) z"},
        {"\\sin\\log x", "(func 'sin (func 'log x))"}, {"\\sin^2 x", "(func (scr ^ 'sin 2) x)"},
        {"f(x) \\log_2 n", "f ( x ) (func (scr _ 'log 2) n)"}, {"\\sin = 0", "'sin = 0"}, {"\\sin", "'sin"},
        {"(\\cos)", "( 'cos )"}, {"\\lim_{n} a_n", "(func (scr _ 'lim n) (scr _ a n))"},
        {"\\operatorname*{arg\\,max}_x f", "(func (scr _ 'arg\\u8201\\'3fmax x) f)"}, {"\\sin (x", "(func 'sin () x"},
        {"a \\bmod b", "a 'mod b"}, {"a\\equiv b \\pmod{n}", "a \\u8801\\'3f b \\u8195\\'3f( 'mod\\u8201\\'3f n )"},
        {"\\varlimsup_{n} a", "(scr _ (bar 'lim) n) a"}, {"\\varinjlim", "(groupchr \\u8594\\'3f 'lim)"});
}

TEST(OfficeMathTree, TextBetweenRowsAndOddCommands) {
  // \intertext has no row of its own; its words go to the front of the row that follows. Layout
  // adjustments such as \leftroot{2} and \delimiterfactor750 vanish with their numbers.
  TREES({"\\begin{aligned} a &= b \\\\ \\intertext{so} c &= d \\end{aligned}", "(eqarr [a &= b] ['so c &= d])"},
        {"\\underrightarrow{AB}", "(groupchr \\u8594\\'3f [A B])"}, {"\\iiiint f", "(nary \\u10764\\'3f f)"},
        {"\\idotsint_V f", "\\u8747\\'3f\\u8943\\'3f (nary _ \\u8747\\'3f V f)"}, {"\\smash[b]{y}", "y"},
        {"\\sqrt[\\leftroot{2}\\uproot{3}n]{x}", "(rad n x)"}, {"{\\delimiterfactor750 x}", "x"},
        {"\\ddddot{x}", "(acc \\u8412\\'3f x)"});
}

// Definitions as the document's preamble makes them, read by the converter's own readers.
void Define(const std::string& text, int code) {
  // CmdNewDef reads its name and body from the current source, so the text is pushed before the
  // call and popped after it to leave the sources as they were.
  PushSource(std::nullopt, text);
  CmdNewDef(code);
  PopSource();
}

TEST(OfficeMathTree, UserCommandsAreExpandedFirst) {
  RtfCapture env;
  newDefinition("X", "\\mathcal{X}", 0);
  // The braces of the body survive expansion, so in \G^2 the exponent applies to the whole group
  // and not only to the last bracket.
  newDefinition("G", "{G(X|Y)}", 0);
  newDefinition("Cw", "{\\hat C_#1(X|Y)}", 1);
  // The fourth argument is the default of an optional first parameter. \pair{u}{v} therefore has
  // #1 = 0 and #2 = u, and {v} is left over after the closing angle bracket.
  newDefinition("pair", "\\langle #1, #2\\rangle", 2, std::string("0"));
  // Declared without parameters, yet its replacement wants one: \wt{D} works only if \widetilde
  // can take {D} from the formula after the expansion.
  newDefinition("wt", "\\widetilde", 0);
  // The replacement must stay apart from a command before it. Pasted in as bare text, \alpha\y
  // would read as the one name \alphay.
  newDefinition("y", "y", 0);
  newDefinition("half", "\\frac{#1}{2}", 1);
  newDefinition("twice", "\\half{#1}\\half{#1}", 1);
  // \vec redefined by the document: its meaning wins over the reader's own.
  newDefinition("vec", "\\mathbf{#1}", 1);
  Define("{\\esssup}{ess\\,sup}", DEF_MATHOPERATOR_LIMITS);
  Define("{\\per}{per}", DEF_MATHOPERATOR);
  TREES({"\\X + 1", "'\\u-10187\\'3f\\u-9037\\'3f + 1"}, {"\\G^2", "(scr ^ [G ( X \\u8739\\'3f Y )] 2)"},
        {"\\Cw{1}", "[(scr _ (acc \\u770\\'3f C) 1) ( X \\u8739\\'3f Y )]"},
        {"\\pair{u}{v}", "\\u10216\\'3f 0 , u \\u10217\\'3f v"},
        {"\\pair[w]{u}{v}", "\\u10216\\'3f w , u \\u10217\\'3f v"}, {"\\wt{D}", "(acc \\u771\\'3f D)"},
        {"\\alpha\\y", "\\u945\\'3f y"}, {"\\twice{x}", "(frac x 2) (frac x 2)"},
        {"\\vec{v}", "'\\u-10187\\'3f\\u-9169\\'3f"}, {"\\esssup_{x} f", "(func (scr _ 'ess\\u8201\\'3fsup x) f)"},
        {"\\per A", "(func 'per A)"});
  // A starred operator takes its limits below in displays, the other beside.
  EXPECT_NE(OfficeMathBody("\\esssup_{x} f", true).find("\\mlimLow"), std::string::npos);
  EXPECT_EQ(OfficeMathBody("\\per_{x} f", true).find("\\mlimLow"), std::string::npos);
  // Without this, \vec would still mean \mathbf for tests that run later in the same process.
  ResetDefinitions();
}

// Four ways of never ending: \again adds output at every step, \loop adds none, \dup doubles its
// argument, and \grow doubles the number of calls. A limit on nesting or on output alone would not
// catch them equally well.
TEST(OfficeMathTree, RunawayCommandsEnd) {
  RtfCapture env;
  newDefinition("again", "a\\again", 0);
  newDefinition("loop", "\\loop", 0);
  newDefinition("dup", "\\dup{#1#1}", 1);
  newDefinition("grow", "\\grow\\grow", 0);
  for (const char* latex : {"\\again", "x+\\loop+y", "x + \\dup{ab}", "\\grow", "\\frac{\\again}{\\dup{z}}"}) {
    // Stopping an expansion early must still close the sources it opened, so the depth is compared
    // before and after.
    int depth = SourceDepth();
    std::string zone = OfficeMathZone(latex, true);
    EXPECT_TRUE(zone.size() < (1u << 20)) << latex;
    // rfind with position 0 can match only at the start, so this checks the prefix: the result is
    // still a complete zone.
    EXPECT_EQ(zone.rfind("{\\mmath", 0), 0u) << latex;
    EXPECT_EQ(SourceDepth(), depth) << latex;
    // The runaway's name is not written once for every use left.
    EXPECT_EQ(zone.find("again}"), std::string::npos) << latex;
  }
  EXPECT_EQ(OfficeMathTree("x+\\loop+y"), "x + + y");
  // A formula read where the parser has nearly all its sources open: the command is
  // left unexpanded rather than the run ended.
  newDefinition("cA", "\\mathcal{A}", 0);
  // Remembered so that the sources pushed to reach a depth of 95 can be popped again, down to
  // where they were.
  int depth = SourceDepth();
  while (SourceDepth() < 95) PushSource(std::nullopt, std::string_view(""));
  EXPECT_EQ(OfficeMathTree("\\cA x"), "x");
  while (SourceDepth() > depth) PopSource();
  // A command passed over for lack of room is not remembered as a runaway: once the sources are
  // popped, the same formula expands it.
  EXPECT_EQ(OfficeMathTree("\\cA x"), "'\\u-10187\\'3f\\u-9060\\'3f x");
  ResetDefinitions();
}

// A command stopped as a runaway in one formula is dropped at once in the next ones
// (a formula that its own text opens would otherwise expand it as far again), until
// it is defined anew.
TEST(OfficeMathTree, RunawayCommandDroppedAtOnceLater) {
  RtfCapture env;
  newDefinition("again", "a\\again", 0);
  // The first formula keeps what was expanded before the stop, hence the run of a's; in the next
  // one the command gives nothing, not even a single a.
  EXPECT_NE(OfficeMathTree("\\again").find("a a a"), std::string::npos);
  EXPECT_EQ(OfficeMathTree("x\\again y"), "x y");
  // The new definition must also lift the mark left by the runaway, or \again would go on being
  // dropped.
  renewDefinition("again", "b", 0);
  EXPECT_EQ(OfficeMathTree("x\\again y"), "x b y");
  ResetDefinitions();
}

TEST(OfficeMathTree, ArgumentsOfUserCommandsLeftOpen) {
  // Arguments that the formula does not close are closed where it ends: a warning for
  // the formula, not the end of the run.
  RtfCapture env;
  newDefinition("half", "\\frac{#1}{2}", 1);
  newDefinition("pair", "\\langle #1, #2\\rangle", 2, std::string("0"));
  // In the trees with [w ,] the square brackets are the notation for a row, not the bracket typed
  // in the formula. With nested open arguments the inner one is completed first: \half{\half{b
  // gives b/2 over 2.
  TREES({"\\half{x", "(frac x 2)"}, {"\\half", "(frac [] 2)"}, {"\\pair[w", "\\u10216\\'3f w , \\u10217\\'3f"},
        {"\\pair[{w]", "\\u10216\\'3f [w ,] \\u10217\\'3f"}, {"a\\half{\\half{b", "a (frac (frac b 2) 2)"});
  EXPECT_EQ(LinearForm("\\half{x"), "x/2");
  ResetDefinitions();
}

TEST(OfficeMathTree, ConditionalsAreDecidedOrLeftOut) {
  RtfCapture env;
  // As testmath.tex defines it: a vertical bar with its subscript, sized by \right unless given.
  newDefinition("eval", "\\relax\n  \\ifx#1\\right\\relax \\left.\\fi#2#1\\rvert", 2, std::string("\\right"));
  // Tests that cannot be decided, \ifnum and \ifcase, drop every branch up to \fi. Skipping a
  // false branch steps over a nested conditional whole, so the second \else belongs to the outer
  // one and c remains. \iff is a symbol despite its first letters. \eval{f} has \right as #1, so
  // \left. is kept and a delimiter forms; with \big it is left out, and the bar stands alone with
  // its subscript.
  TREES({"\\ifx\\a\\a y\\else n\\fi", "y"}, {"\\ifx\\a\\b y\\else n\\fi", "n"}, {"\\ifx ab y\\fi z", "z"},
        {"\\iftrue a\\else b\\fi", "a"}, {"\\iffalse a\\else b\\fi c", "b c"},
        {"\\iffalse \\iftrue a\\else b\\fi \\else c\\fi", "c"}, {"\\ifmmode m\\fi", "m"},
        {"\\ifnum1>0 a\\else b\\fi c", "c"}, {"\\ifcase2 a\\or b\\or c\\fi d", "d"}, {"a\\fi b", "a b"},
        {"a\\else b", "a b"}, {"\\iftrue a", "a"}, {"\\iffalse a", ""}, {"a\\iff b", "a \\u10234\\'3f b"},
        {"\\eval{f}_{0}", "(scr _ (delim | f) 0)"}, {"\\eval[\\big]{f}_{0}", "f (scr _ \\u8739\\'3f 0)"});
  // The linear form (an equation field's shown result) leaves no trace of them either,
  // also where a command of the document brings them.
  EXPECT_EQ(LinearForm("\\ifx\\a\\a y\\else n\\fi"), "y");
  // U+2080 is the subscript zero: the linear form writes this limit as a character rather than
  // with a script mark.
  EXPECT_EQ(LinearForm("g=\\eval{f}_{0}"), "g=f|\u2080");
  ResetDefinitions();
}

// Braces of the RTF balance, ignoring escaped ones.
bool Balanced(const std::string& rtf) {
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); i++) {
    // Skips the character after a backslash, so \{ and \} do not count. For a control word such as
    // \mf{ only the m is skipped, and its brace is still counted.
    if (rtf[i] == '\\') {
      i++;
      continue;
    }
    if (rtf[i] == '{') depth++;
    // Fails at the first closing brace without an opener; comparing totals alone would accept
    // "}{".
    if (rtf[i] == '}' && --depth < 0) return false;
  }
  return depth == 0;
}

TEST(OfficeMathRtf, Elements) {
  // Absent parts are still written, as an empty group with a hide flag, as in \msupHide on. An
  // empty matrix cell holds the invisible character 8288. Neighbouring columns of equal alignment
  // share one entry, so a plain two-column matrix has \mcount 2 while lcr needs three entries of
  // 1. A big operator with a script at its right side is written as a plain sign with limits, its
  // operand following as a separate run.
  const Case cases[] = {
      {"x", "{\\mr x}"},
      {"\\frac{a}{b}", "{\\mf{\\mnum {\\mr a}}{\\mden {\\mr b}}}"},
      {"\\binom{n}{k}",
       "{\\md{\\mdPr{\\mbegChr (}{\\mendChr )}}{\\me {\\mf{\\mfPr{\\mtype noBar}}{\\mnum {\\mr n}}{\\mden {\\mr "
       "k}}}}}"},
      {"x_i^2", "{\\msSubSup{\\me {\\mr x}}{\\msub {\\mr i}}{\\msup {\\mr 2}}}"},
      {"\\sqrt{x}", "{\\mrad{\\mradPr{\\mdegHide on}}{\\mdeg }{\\me {\\mr x}}}"},
      {"\\sum_{i} a",
       "{\\mnary{\\mnaryPr{\\mchr \\u8721\\'3f}{\\mlimLoc undOvr}{\\msupHide on}}{\\msub {\\mr i}}{\\msup }{\\me {\\mr "
       "a}}}"},
      {"\\sum\\nolimits_{i} a",
       "{\\mnary{\\mnaryPr{\\mchr \\u8721\\'3f}{\\mlimLoc subSup}{\\msupHide on}}{\\msub {\\mr i}}{\\msup }{\\me {\\mr "
       "a}}}"},
      {"\\left. x \\right)", "{\\md{\\mdPr{\\mbegChr }{\\mendChr )}}{\\me {\\mr x}}}"},
      {"\\lim_{n} a", "{\\mfunc{\\mfName {\\mlimLow{\\me {\\mr\\msty0\\mnor lim}}{\\mlim {\\mr n}}}}{\\me {\\mr a}}}"},
      {"\\overline{x}", "{\\mbar{\\mbarPr{\\mpos top}}{\\me {\\mr x}}}"},
      {"\\text{a\\{b}", "{\\mr\\msty0\\mnor a\\{b}"},
      {"\\mathbb{A}", "{\\mr\\msty0 \\u-10187\\'3f\\u-8904\\'3f}"},
      {"\\sin x", "{\\mfunc{\\mfName {\\mr\\msty0\\mnor sin}}{\\me {\\mr x}}}"},
      {"\\genfrac{}{}{0pt}{}{a}{b}",
       "{\\md{\\mdPr{\\mbegChr }{\\mendChr }}{\\me {\\mf{\\mfPr{\\mtype noBar}}{\\mnum {\\mr a}}{\\mden {\\mr b}}}}}"},
      {"\\sideset{_a}{}X", "{\\msPre{\\msub {\\mr a}}{\\msup }{\\me {\\mr X}}}"},
      {"\\begin{array}{lcr} a & & c \\end{array}",
       "{\\mm{\\mmPr{\\mmcs{\\mmc{\\mmcPr{\\mcount 1}{\\mmcJc left}}}{\\mmc{\\mmcPr{\\mcount 1}{\\mmcJc center}}}"
       "{\\mmc{\\mmcPr{\\mcount 1}{\\mmcJc right}}}}}{\\mmr{\\me {\\mr a}}{\\me {\\mr \\u8288\\'3f}}{\\me {\\mr c}}}}"},
      {"\\begin{matrix} a & b \\\\ c \\end{matrix}",
       "{\\mm{\\mmPr{\\mmcs{\\mmc{\\mmcPr{\\mcount 2}{\\mmcJc center}}}}}{\\mmr{\\me {\\mr a}}{\\me {\\mr b}}}"
       "{\\mmr{\\me {\\mr c}}{\\me {\\mr \\u8288\\'3f}}}}"},
      {"\\sideset{}{'}\\sum_{i} a",
       "{\\mlimLow{\\me {\\msSup{\\me {\\mr \\u8721\\'3f}}{\\msup {\\mr \\u8242\\'3f}}}}{\\mlim {\\mr i}}}{\\mr a}"},
  };
  for (const Case& c : cases) EXPECT_EQ(OfficeMathBody(c.latex, true), c.tree) << c.latex;
  // Inline: sums take their limits beside, limits of \lim become scripts.
  EXPECT_NE(OfficeMathBody("\\sum_{i} a", false).find("\\mlimLoc subSup"), std::string::npos);
  // An explicit \limits wins over the inline default, just as \nolimits wins over the display
  // default in the table above.
  EXPECT_NE(OfficeMathBody("\\sum\\limits_{i} a", false).find("\\mlimLoc undOvr"), std::string::npos);
  EXPECT_EQ(OfficeMathBody("\\lim_{n} a", false),
            "{\\mfunc{\\mfName {\\msSub{\\me {\\mr\\msty0\\mnor lim}}{\\msub {\\mr n}}}}{\\me {\\mr a}}}");
}

// Runs that a reader parsing them for operators (LibreOffice does) takes as written:
// upright words are normal text, italic letters one to a run, and a sign at the edge of
// a row without its operand is normal text.
TEST(OfficeMathRtf, RunsAReaderTakesAsWritten) {
  // A run may hold digits and operators but only one italic letter, so 2ab+c is cut before b into
  // 2a and b+c. A sign with its operand stays in the run, as in -t; the last plus of a+b+ has none
  // and is marked \mnor. Spaces at the edges of \text become no-break spaces, 160.
  const Case cases[] = {
      {"\\sup_t x", "{\\mfunc{\\mfName {\\mlimLow{\\me {\\mr\\msty0\\mnor sup}}{\\mlim {\\mr t}}}}{\\me {\\mr x}}}"},
      {"x_{in}", "{\\msSub{\\me {\\mr x}}{\\msub {\\mr i}{\\mr n}}}"},
      {"2ab+c", "{\\mr 2a}{\\mr b+c}"},
      {"\\text{ if } x", "{\\mr\\msty0\\mnor \\u160\\'3fif\\u160\\'3f}{\\mr x}"},
      {"\\mathbb{R}", "{\\mr\\msty0 \\u8477\\'3f}"},
      {"0^+ f", "{\\msSup{\\me {\\mr 0}}{\\msup {\\mr\\mnor +}}}{\\mr f}"},
      {"z^*", "{\\msSup{\\me {\\mr z}}{\\msup {\\mr\\mnor *}}}"},
      {"x^{-t}", "{\\msSup{\\me {\\mr x}}{\\msup {\\mr -t}}}"},
      {"a+b+", "{\\mr a+b}{\\mr\\mnor +}"},
      {"\\overset{!}{=}", "{\\mlimUpp{\\me {\\mr\\mnor =}}{\\mlim {\\mr !}}}"},
      {"5\\% of x", "{\\mr 5}{\\mr\\mnor %}{\\mr o}{\\mr f}{\\mr x}"},
      {"a\\#b\\_c", "{\\mr a}{\\mr\\mnor #}{\\mr b}{\\mr\\mnor _}{\\mr c}"},
      {"x\\&y", "{\\mr x}{\\mr\\mnor &}{\\mr y}"},
      {"\\Omega\\backslash S", "{\\mr \\u937\\'3f}{\\mr \\u10741\\'3f}{\\mr S}"},
  };
  for (const Case& c : cases) EXPECT_EQ(OfficeMathBody(c.latex, true), c.tree) << c.latex;
  // A row of an alignment that begins with its relation.
  EXPECT_EQ(OfficeMathRowsZone("a&=b\\\\&=c"),
            "{\\mmath{\\*\\moMathPara{\\*\\moMath {\\meqArr{\\me {\\mr a}{\\mr{\\mrPr{\\maln}}=b}}"
            "{\\me {\\mr{\\mrPr{\\maln}}\\mnor =}{\\mr c}}}}}}");
}

TEST(OfficeMathRtf, Zones) {
  EXPECT_EQ(OfficeMathZone("x", true), "{\\mmath{\\*\\moMathPara{\\*\\moMath {\\mr x}}}}");
  EXPECT_EQ(OfficeMathZone("x", false), "{\\mmath{\\*\\moMath {\\mr x}}}");
  // The & is not written as a character: it puts \maln on the run that starts right after it, here
  // =b and =d, which lines up the rows there.
  EXPECT_EQ(OfficeMathRowsZone("a&=b\\\\c&=d"),
            "{\\mmath{\\*\\moMathPara{\\*\\moMath {\\meqArr{\\me {\\mr a}{\\mr{\\mrPr{\\maln}}=b}}"
            "{\\me {\\mr c}{\\mr{\\mrPr{\\maln}}=d}}}}}}");
}

TEST(OfficeMathRtf, BadInputStaysBalanced) {
  // Builds fractions nested in their numerators: with 2 in place of 500 it would be
  // \frac{\frac{x}{y}}{y}. There is one x in the middle and one y for each level, which the counts
  // at the end rely on.
  std::string deep;
  for (int i = 0; i < 500; i++) deep += "\\frac{";
  deep += "x";
  for (int i = 0; i < 500; i++) deep += "}{y}";
  // Unclosed and stray groups, commands without arguments, environments cut short, and bytes that
  // are not valid UTF-8: \xff\xfe can never be, and \xe2\x82 is a three-byte character without its
  // last byte.
  const char* cases[] = {"{a",
                         "a}",
                         "}}{",
                         "\\left( x",
                         "x \\right)",
                         "^^x",
                         "x^",
                         "x_",
                         "\\frac{a}",
                         "\\frac",
                         "a & b",
                         "\\sqrt[",
                         "\\sqrt[3",
                         "\\begin{matrix} a & b",
                         "\\end{matrix}",
                         "\\",
                         "\\left",
                         "\\left\\foo x\\right.",
                         "\\text{",
                         "x''''",
                         "\\mathbb",
                         "\\\\ & \\\\",
                         "\\begin{cases",
                         "\xff\xfe",
                         "\xe2\x82"};
  for (const char* c : cases) {
    for (bool display : {true, false}) {
      std::string zone = OfficeMathZone(c, display);
      EXPECT_TRUE(Balanced(zone)) << c << " -> " << zone;
    }
  }
  std::string zone = OfficeMathZone(deep, true);
  EXPECT_TRUE(Balanced(zone));
  // What lies beyond the depth limit is kept as text: every denominator shows.
  std::string letters;
  // The control word \msty contains a y of its own, so it is stepped over before counting; the
  // loop's own increment also passes the character after it. Another control word with an x or y,
  // such as \mtype, would upset the counts if the formula came to produce it.
  for (size_t i = 0; i < zone.size(); i++) {
    if (zone.compare(i, 5, "\\msty") == 0)
      i += 5;
    else
      letters.push_back(zone[i]);
  }
  EXPECT_EQ(std::count(letters.begin(), letters.end(), 'y'), 500);
  EXPECT_EQ(std::count(letters.begin(), letters.end(), 'x'), 1);
}

TEST(OfficeMathRtf, NothingIsLost) {
  // The text of a formula that cannot be structured still shows.
  EXPECT_NE(OfficeMathBody("\\frac{a}", true).find("{\\mr a}"), std::string::npos);
  EXPECT_NE(OfficeMathBody("\\left( x", true).find("{\\mr x}"), std::string::npos);
  EXPECT_NE(OfficeMathBody("a}b", true).find("}"), std::string::npos);
}

}  // namespace
