// Pathological inputs: each runs the converter as a child process with a timeout and
// must end in time, with a defined status, a well-formed RTF and one expected piece of
// that RTF.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "rtfcheck.h"
#include "run.h"

namespace {

// Runs the converter as a child process on generated input and judges it from outside, by its end,
// its exit status, its standard error and the RTF it leaves. Tables of cases hold functions that
// build the input when a test runs, and a parameterized test goes through each table. A typical
// test makes a fresh folder, writes the document and any side files, runs the program there,
// checks the result and removes the folder. The timeout and the way the process ended are checked
// first, with ASSERT, because the other results mean little otherwise. A failed ASSERT returns at
// once and so leaves the folder for inspection.
struct Patho {
  const char* name;
  // A plain function pointer, so the lambdas in the table can capture nothing; they reach kBegin,
  // kEnd and Repeat as namespace names. The input is built when the test calls it, so megabytes of
  // text are not held for cases that a filter leaves out.
  std::string (*make)();
  int status;            // expected exit status
  // With nullptr the test does not look at standard error, so a case that also prints some warning
  // still passes.
  const char* message;   // expected on standard error, or nullptr
  std::string fragment;  // expected in the RTF: shows how far the conversion got
};

// Builds the long inputs and also the long expected fragments. The reserve takes the full size at
// once, for example 3 000 000 bytes for a million copies of a three-byte string. With n zero the
// result is empty.
std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; i++) out += s;
  return out;
}

// Every case ends well within this on an idle machine; the sanitizers slow every run
// several times over.
#ifdef PATHO_SANITIZED
constexpr double kSecondsPerCase = 15;
#else
// Handed to RunProgram as its timeout by the tests that name it. Tests that write 120 or 5 instead
// keep that number in a sanitizer build too.
constexpr double kSecondsPerCase = 5;
#endif

const std::string kBegin = "\\begin{document}\n";
// The end of the RTF header: the default page style's foot with its page number.
const std::string kHeaderEnd = "{\\fldrslt{1}}}\\par}\n";
// The leading newline ends the last line of the body and comes out as a blank. So a case closed
// with this expects "x \\par", while one that simply stops expects "never closed\\par" with no
// blank.
const std::string kEnd = "\n\\end{document}\n";

// The entries follow the order of Patho's members. The nesting cases stand on both sides of the
// converter's bound: 200 braces convert with status 0, 300 end with status 1 after 249 braces in
// the RTF. The legal case expects 201 opening braces, the 200 of the input after one group that
// the RTF itself opens for the body. The case with NUL bytes gives the length 6 to std::string,
// since a literal without a length would stop at its first NUL and leave just "a".
const Patho kCases[] = {
    {"thousands_of_nested_braces", [] { return kBegin + Repeat("{", 5000) + "x" + Repeat("}", 5000) + kEnd; }, 1,
     "Nesting too deep.  papyrine bug, if file TeXs properly", kHeaderEnd + Repeat("{", 249) + "}"},
    {"three_hundred_nested_groups", [] { return kBegin + Repeat("{", 300) + "x" + Repeat("}", 300) + kEnd; }, 1,
     "Nesting too deep", kHeaderEnd + Repeat("{", 249) + "}"},
    {"deep_but_legal_nesting", [] { return kBegin + Repeat("{", 200) + "x" + Repeat("}", 200) + kEnd; }, 0, nullptr,
     Repeat("{", 201) + "\\qj\\li0 \\fi300 x" + Repeat("}", 200) + " \\par"},
    {"unclosed_group_at_end", [] { return kBegin + "{{{ never closed"; }, 0, "Try translating with 'papyrine -Z4",
     "never closed\\par\n}}}}}"},
    {"unclosed_argument_at_end", [] { return kBegin + "\\textbf{never closed"; }, 1, "Misplaced '}'",
     kHeaderEnd + "{{\\b }}}"},
    {"extra_closing_brace", [] { return kBegin + "x}" + kEnd; }, 0, "Unmatched '}' on line 2 dropped",
     "\\fi300 x \\par"},
    {"nul_bytes", [] { return kBegin + std::string("a\0b\0\0c", 6) + kEnd; }, 0, nullptr, "\\fi300 abc \\par"},
    // One warning said 100 000 times is printed once and counted; 50 000 different ones
    // are each printed once.
    {"one_warning_a_hundred_thousand_times", [] { return kBegin + "a" + Repeat(" \\zzq{}", 100000) + " z" + kEnd; }, 0,
     "Command \\zzq not found - ignored: 100000 times, first on line 2", " z \\par"},
    {"fifty_thousand_different_warnings",
     [] {
       // All 50 000 commands go on one line. Their names must differ, because a repeated warning
       // is counted and not printed again, which the case before this one checks.
       std::string s = kBegin + "a";
       for (int i = 0; i < 50000; i++) {
         std::string name = " \\zz";
         // Writes i in base 26 as four letters, lowest digit first. The expected \zzzyvc has the
         // digits 25, 24, 21 and 2: 25 + 24*26 + 21*676 + 2*17576 = 49997, so it is the third
         // command from the end and its warning shows that the run got that far. Four letters tell
         // 456 976 names apart, well above 50 000.
         for (int n = i, k = 0; k < 4; k++, n /= 26) name += static_cast<char>('a' + n % 26);
         s += name + "{}";
       }
       return s + " z" + kEnd;
     },
     0, "Command \\zzzyvc not found - ignored", " z \\par"},
    {"binary_bytes",
     [] {
       std::string s = kBegin;
       // Starts at 1 because NUL has its own case, and leaves out the characters with a special
       // meaning in TeX, so that nothing opens a group, a formula or a comment. In ASCII "z" is
       // followed by "{", "|", "}" and "~"; without the two braces the RTF must read "z|\\~", the
       // last being RTF's no-break space.
       for (int i = 1; i < 256; i++)
         if (i != '\\' && i != '{' && i != '}' && i != '%' && i != '$' && i != '^' && i != '_' && i != '&' && i != '#')
           s.push_back(static_cast<char>(i));
       return s + kEnd;
     },
     0, nullptr, "abcdefghijklmnopqrstuvwxyz|\\~"},
    {"ten_megabyte_line", [] { return kBegin + Repeat("word ", 2 * 1024 * 1024) + kEnd; }, 0, nullptr,
     "word word \\par\n}}"},
    {"command_name_of_500_letters", [] { return kBegin + "\\" + std::string(500, 'a') + " x" + kEnd; }, 0,
     "not found - ignored", "\\fi300 x \\par"},
    {"huge_inline_math", [] { return kBegin + "$" + Repeat("x+", 100000) + "y$" + kEnd; }, 0, nullptr,
     "+{\\i x}+{\\i y}} \\par"},
    {"unterminated_dollar", [] { return kBegin + "$x+y and no end"; }, 0, nullptr,
     "{\\i x}+{\\i y}{\\i a}{\\i n}{\\i d}"},
    {"many_unknown_environments", [] { return kBegin + Repeat("\\begin{zz}a\\end{zz}\n", 3000) + kEnd; }, 0,
     "Environment <zz> is not known - its text is converted", "{a} {a} {a}"},
    {"fifty_thousand_lines_with_thousands_of_sections",
     [] {
       std::string s = kBegin;
       // 5000 sections of one heading line and nine text lines make the 50 000 lines. The index
       // starts at 0 and LaTeX's counter at 1, so the label s4999 must hold the number 5000, as
       // the fragment says.
       for (int i = 0; i < 5000; i++) {
         s += "\\section{Section " + std::to_string(i) + "}\\label{s" + std::to_string(i) + "}\n";
         for (int j = 0; j < 9; j++) s += "Some text of the section, line " + std::to_string(j) + ".\n";
       }
       return s + kEnd;
     },
     0, nullptr, "{\\*\\bkmkstart s4999}5000{\\*\\bkmkend s4999}"},
    {"many_included_files_of_a_missing_name", [] { return kBegin + Repeat("\\input{nothere}\n", 2000) + kEnd; }, 0,
     "Cannot open <nothere.tex>", kHeaderEnd + "{}}"},
    {"empty_input", [] { return std::string(); }, 0, nullptr, kHeaderEnd + "{}}"},
    {"only_a_backslash", [] { return std::string("\\"); }, 0, nullptr, kHeaderEnd + "{}}"},
    {"ten_thousand_nested_lists", [] { return kBegin + Repeat("\\begin{itemize}\\item x\n", 10000) + kEnd; }, 1,
     "More than 100 environments open",
     "\\qj\\li50176 \\fi0 \\ls98\\ilvl8\\fi-360 {\\listtext\\pard\\plain \\'95\\tab}x {\\par"},
    // A number below zero is LaTeX's text; no reader numbers from there.
    {"enumerate_counter_set_below_zero",
     [] { return kBegin + "\\begin{enumerate}\\setcounter{enumi}{-5}\\item a\\item b\\end{enumerate}" + kEnd; }, 0,
     nullptr, "\\fi0 \\sb159\\sa0 \\fi-360 -4.\\tab a\\par\n\\qj\\li512 \\fi0 \\sb0\\sa0 \\fi-360 -3.\\tab b"},
    // One list of many items is one list of the list table, whose override table
    // ends after its first entry.
    {"hundred_thousand_items",
     [] { return kBegin + "\\begin{enumerate}\n" + Repeat("\\item x\n", 100000) + "\\end{enumerate}" + kEnd; }, 0,
     nullptr, "{\\listoverride\\listid1\\listoverridecount0\\ls1}\n}\n"},
    {"ten_thousand_nested_user_environments",
     [] {
       // The definition has to come before its 10 000 uses. Each \begin{wrap} writes "[" and opens
       // a group, hence the "[{[{[{" of the fragment, until the nesting bound ends the run with
       // status 1.
       return "\\newenvironment{wrap}{[}{]}\n" + kBegin + Repeat("\\begin{wrap}", 10000) + "x" +
              Repeat("\\end{wrap}", 10000) + kEnd;
     },
     1, "Nesting too deep", "\\fi300 [{[{[{"},
    {"self_recursive_macro", [] { return "\\newcommand{\\again}{a\\again}\n" + kBegin + "\\again" + kEnd; }, 1,
     "More than 100 PushSource() calls", kHeaderEnd + "{}}"},
    {"mutually_recursive_macros",
     [] { return "\\newcommand{\\ping}{\\pong}\\newcommand{\\pong}{\\ping}\n" + kBegin + "\\ping" + kEnd; }, 1,
     "More than 100 PushSource() calls", kHeaderEnd + "{}}"},
    {"recursive_macro_doubling_its_argument",
     [] { return "\\newcommand{\\dup}[1]{\\dup{#1#1}}\n" + kBegin + "\\dup{abc}" + kEnd; }, 1,
     "Expansion of a macro grows past", kHeaderEnd + "{}}"},
    {"recursive_one_letter_macro_in_a_heading",
     [] { return "\\newcommand{\\Q}{\\Q}\n" + kBegin + "\\section{\\Q}" + kEnd; }, 1, nullptr,
     "{\\pard\\plain\\s1\\outlinelevel0\\keepn\\sb300\\sa197\\b \\fs32 1.  }}}"},
    {"numberwithin_an_unknown_counter",
     [] { return "\\numberwithin{equation}{nosuchcounter}\n" + kBegin + "\\begin{equation}x\\end{equation}" + kEnd; },
     0, "No counter 'nosuchcounter' to number 'equation' within", "{\\b0 (1)}"},
    {"let_of_a_heading_to_itself", [] { return "\\let\\section\\section\n" + kBegin + "\\section{A}x" + kEnd; }, 0,
     nullptr, "\\fs32 1.  \\qj\\li0 \\fi0 A\\par"},
    {"two_lets_of_each_other", [] { return "\\let\\a\\b \\let\\b\\a\n" + kBegin + "\\a x\\section{B}" + kEnd; }, 0,
     nullptr, "\\fs32 1.  \\qj\\li0 \\fi0 B\\par"},
    {"heading_redefined_as_itself",
     [] { return "\\renewcommand\\section{\\section}\n" + kBegin + "\\section{A}x" + kEnd; }, 1,
     "More than 100 PushSource() calls", kHeaderEnd + "{}}"},
    {"two_thousand_macros",
     [] {
       // Names of letters only: TeX ends a command name at its first digit.
       auto name = [](int i) {
         // Three base 26 digits after an "m", lowest first: 1999 gives 23, 24 and 2, so the name
         // is "mxyc". The last digit is not reduced, so it stays a letter for i below 17576. The
         // char casts are needed because braces do not allow an int to be narrowed.
         return std::string{'m', char('a' + i % 26), char('a' + i / 26 % 26), char('a' + i / 676)};
       };
       std::string s;
       // Each macro writes its own number before its argument. The fragment "w1998x w1999x" can
       // therefore come only from the right macro being found for each name, not from any macro at
       // all.
       for (int i = 0; i < 2000; i++) s += "\\newcommand{\\" + name(i) + "}[1]{w" + std::to_string(i) + "#1}\n";
       s += kBegin;
       // 20 000 uses go round the 2000 names ten times, and the last one, 19999 % 2000, is 1999.
       // That is why w1999x closes the expected text.
       for (int i = 0; i < 20000; i++) s += "\\" + name(i % 2000) + "{x} ";
       return s + kEnd;
     },
     0, nullptr, "w1998x w1999x \\par"},
    {"verb_without_its_closing_delimiter", [] { return kBegin + "\\verb|" + Repeat("x{\\", 100000); }, 0, nullptr,
     "\\x\\{\\\\}\\par"},
    {"huge_verb_block", [] { return kBegin + "\\verb|" + Repeat("{\\}", 1000000) + "|" + kEnd; }, 0, nullptr,
     "\\{\\\\\\}} \\par"},
    {"verbatim_without_its_end", [] { return kBegin + "\\begin{verbatim}\n" + Repeat("line\n", 3000); }, 1,
     "Could not find <\\end{verbatim}>", kHeaderEnd + "{}}"},
    {"long_verbatim_with_its_end",
     [] {
       // Each line ends with a backslash directly before its newline, and holds an empty pair of
       // braces. In verbatim text these are plain characters, so the RTF must have all three
       // escaped and the environment must still find its end.
       return kBegin + "\\begin{verbatim}\n" + Repeat("a long line of code {}\\\n", 20000) + "\\end{verbatim}" + kEnd;
     },
     0, nullptr, "\\par a long line of code \\{\\}\\\\\\par\n}}}"},
    {"macro_expansion_far_longer_than_a_kilobyte",
     [] { return "\\newcommand{\\big}[1]{#1#1#1#1}\n" + kBegin + "\\big{" + Repeat("word ", 5000) + "}" + kEnd; }, 0,
     nullptr, "word word \\par\n}}"},
    {"newcommand_without_its_closing_brace", [] { return kBegin + "\\newcommand{\\x}{" + Repeat("y", 20000); }, 1,
     "Misplaced '}'", kHeaderEnd + "{}}"},
    {"longtable_of_five_thousand_rows",
     [] {
       std::string s = kBegin + "\\begin{longtable}{|l|r|c|}\n\\caption{Big}\\\\\n";
       // Three cells a row, the second a number and the third with a command in it. The fragment
       // looks for "row 4999", the first cell of the last row, so the table must have been
       // converted down to its end.
       for (int i = 0; i < 5000; i++)
         s += "row " + std::to_string(i) + " & " + std::to_string(i * 7) + " & \\textbf{x} \\\\ \\hline\n";
       return s + "\\end{longtable}" + kEnd;
     },
     0, nullptr, "\\pard\\intbl\\ql {row 4999}\\cell"},
    {"ten_thousand_columns",
     [] {
       std::string s = kBegin + "\\begin{tabular}{*{10000}{|c}|}\n";
       // Writes a single row: "&" after each cell but the last, which gets the row end. The cells
       // hold 0 to 9999, so {9999} in the fragment is the ten thousandth column, and its \qc shows
       // that the repeated format reached it.
       for (int i = 0; i < 10000; i++) s += std::to_string(i) + (i < 9999 ? "&" : "\\\\\n");
       return s + "\\end{tabular}" + kEnd;
     },
     0, nullptr, "\\pard\\intbl\\qc {9999}\\cell"},
    {"thousand_columns_wider_than_the_page",
     [] {
       std::string s = kBegin + "\\begin{tabular}{*{1000}{|l}|}\n";
       // The same layout as the case before, with text in the cells, so that the columns ask for
       // far more room than a page has and their widths have to be worked out anew.
       for (int i = 0; i < 1000; i++) s += "a rather long cell " + std::to_string(i) + (i < 999 ? "&" : "\\\\\n");
       return s + "\\end{tabular}" + kEnd;
     },
     // The free columns shrink towards the text width and stop at the narrowest column.
     0, nullptr, "\\cellx99880\n\\pard\\intbl\\ql {a rather long cell 0}\\cell"},
    {"tabbing_with_two_hundred_tab_marks",
     [] {
       // The first line sets 200 tab stops and \kill keeps it from being printed; the second jumps
       // to each stop in turn. The fragment ends the list of stops at 34144 and 34316, that is 172
       // twips for the last "x" with its blank, and must go on with the text.
       return kBegin + "\\begin{tabbing}\n" + Repeat("x \\= ", 200) + "\\kill\n" + Repeat("\\> y ", 200) +
              "\n\\end{tabbing}" + kEnd;
     },
     0, nullptr, "\\tx34144\\tx34316 \\tab  y"},
    {"format_repeated_a_billion_times",
     [] { return kBegin + "\\begin{tabular}{*{1000000000}{c}} a \\end{tabular}" + kEnd; }, 0,
     "columns in the format; the rest is ignored", "\\pard\\intbl\\qc \\cell\n\\row"},
    {"unclosed_tabular", [] { return kBegin + "\\begin{tabular}{|l|l|} a & b \\\\ c & {d"; }, 0,
     "Could not find <\\end{tabular}>", "\\pard\\intbl\\ql {{d}}\\cell"},
    {"tabulars_nested_five_hundred_deep",
     [] { return kBegin + Repeat("\\begin{tabular}{c}a & ", 500) + "x" + Repeat("\\end{tabular}", 500) + kEnd; }, 1,
     "More than 100 PushSource() calls", "\\pard\\intbl\\ql {{a {a {a"},
    {"thousands_of_table_floats",
     [] {
       // Each float has its caption after the tabular, and 3000 floats must count up to "Table
       // 3000" without losing one.
       return kBegin +
              Repeat("\\begin{table}\\centering\\begin{tabular}{cc} a & b \\end{tabular}\\caption{c}\\end{table}\n",
                     3000) +
              kEnd;
     },
     0, nullptr, "{Table 3000:  c}\\par"},
    {"five_hundred_nested_fractions",
     [] {
       // Two formulas that are both too deep, with " and " between them. The fragment spans the
       // end of the first, this word and the start of the second, so the converter must get out of
       // the first formula with its groups closed and still begin the next one. The trouble is a
       // warning, and the status stays 0.
       return kBegin + "$" + Repeat("\\frac{1}{", 500) + "x" + Repeat("}", 500) + "$ and $" + Repeat("\\sqrt{", 500) +
              "y" + Repeat("}", 500) + "$" + kEnd;
     },
     0, "Formula nested too deeply", "} and {{\\field{\\*\\fldinst{ EQ  \\\\R(, \\\\R(, \\\\R("},
    {"five_hundred_unclosed_lefts", [] { return kBegin + "\\[" + Repeat("\\left( a ", 500) + "\\]" + kEnd; }, 0,
     "\\left without \\right", "a(a(a(a}}\\par\n}"},
    {"display_without_its_end", [] { return kBegin + "\\begin{align} a &= b \\\\ " + Repeat("c &= d \\\\ ", 3000); }, 0,
     "Could not find <\\end{align}>", "\\tab{\\b0 (3001)}\\par"},
    {"group_of_the_preamble_closed_twice_in_the_body",
     [] { return std::string("{\\begin{document}}} After the stray brace, this text is lost."); }, 0,
     "Unmatched '}' on line 1 dropped", "this text is lost."},
    {"environment_named_by_a_closing_brace",
     [] { return std::string("\\documentclass{article}\\begin{document}Before {\\begin} after text.\\end{document}"); },
     0, "Environment <}> is not known - its text is converted", "Before {{after text."},
    {"dollar_in_an_accent_of_a_formula",
     [] { return std::string("\\begin{document}Before \\(\\^{{}$\\left} after the formula."); }, 0,
     "\\left without \\right", "Before {{\\field{\\*\\fldinst{ EQ"},
    {"unfinished_utf8_character_in_a_preamble_without_document",
     [] { return std::string("\\usepackage[utf8]{inputenc}Some text\xcc"); }, 0, "Malformed UTF-8 input (byte 0xCC)",
     kHeaderEnd + "{}}"},
    {"invalid_utf8", [] { return kBegin + "caf\xc3 \xff\xfe \xe2\x82 ok" + kEnd; }, 0, nullptr,
     "caf\\\'C3 \\\'FF\\\'FE \\\'E2\\\'82 ok"},
    // Short verbatim.
    {"shortverb_of_a_letter", [] { return "\\MakeShortVerb{\\a}\n" + kBegin + Repeat("banana ", 1000) + kEnd; }, 0,
     "Short verbatim <\\a> ignored", "banana banana \\par"},
    {"shortverb_of_an_opening_brace", [] { return "\\MakeShortVerb{\\{}\n" + kBegin + Repeat("{x} ", 1000) + kEnd; }, 0,
     "Short verbatim <\\{> ignored", "{x} {x} \\par"},
    {"shortverb_never_closed", [] { return "\\MakeShortVerb{\\|}\n" + kBegin + "|" + Repeat("x{\\}", 100000); }, 0,
     "Verbatim text is not closed by '|' before the end of the input", "x\\{\\\\\\}}\\par"},
    {"shortverb_left_open_on_thousands_of_lines",
     [] { return "\\MakeShortVerb{\\|}\n" + kBegin + Repeat("|open{\n\\section{S}\n", 3000) + kEnd; }, 0,
     "Verbatim text is not closed by '|' on its line", "3000.  \\qj\\li0 \\fi0 S\\par"},
    {"shortverb_in_an_argument_left_open",
     [] { return "\\MakeShortVerb{\\|}\n" + kBegin + "\\textbf{|" + Repeat("}", 1000) + "\nafter} end" + kEnd; }, 0,
     "Verbatim text is not closed by '|' on its line", "\\}} after} end"},
    {"shortverb_made_and_deleted_many_times",
     [] { return kBegin + Repeat("\\MakeShortVerb{\\|}|}|\\DeleteShortVerb{\\|}|", 20000) + kEnd; }, 0, nullptr,
     "{\\b0\\i0\\scaps0\\f6 \\}}|{\\b0"},
    {"lstinline_braces_never_closed", [] { return kBegin + "\\lstinline{" + Repeat("{", 100000); }, 0,
     "Verbatim text is not closed by '}'", "\\{\\{}\\par"},
    {"bibitem_label_never_closed",
     [] {
       // The "[" of the label has no "]", so the reader of the optional argument runs on into the
       // following text, 5000 words of it, and stops the run. \citet comes first, so a citation is
       // converted before the fault is met.
       return "\\usepackage{natbib}\n" + kBegin + "\\citet{a}\n\\begin{thebibliography}{9}\n\\bibitem[Jones(1990" +
              Repeat(" x", 5000) + "\n\\end{thebibliography}" + kEnd;
     },
     1, "Misplaced ']'", "\\fs28\\b References\\par\n}\\qj\\li0 \\fi-450 \\sb0\\sa0 \\li450 \\par"},
    {"babel_option_that_is_no_language",
     [] { return "\\usepackage[klingon,main=vulcan]{babel}\n" + kBegin + "x\\selectlanguage{klingon} y" + kEnd; }, 0,
     "babel option <klingon> is no language papyrine knows; ignored", "\\fi300 x y \\par"},
    {"thousands_of_nested_language_switches",
     [] {
       // None of the 3000 environments is closed, so the groups pile up until the bound on
       // nesting. Up to there the languages must alternate correctly: \lang1033 is English for the
       // environment and \lang1031 German for the inner argument, which must end with its own
       // group.
       return "\\usepackage[english,ngerman]{babel}\n" + kBegin +
              Repeat("\\begin{otherlanguage}{english}x\\foreignlanguage{ngerman}{y}", 3000) + kEnd;
     },
     1, "Nesting too deep", "{{\\lang1033 \\qj\\li0 \\fi300 x{\\lang1031 y}{x{\\lang1031 y}"},
};

// GoogleTest finds this through the argument's namespace, so it has to stand beside Patho. Without
// it the library would print the bytes of the struct, pointers included, in its messages and test
// lists.
void PrintTo(const Patho& p, std::ostream* os) { *os << p.name; }

class Pathological : public ::testing::TestWithParam<Patho> {};

// Runs once for each entry of kCases. A status of 1 is as good as 0 if the table asks for it; what
// no case may do is hang, die by a signal or leave an RTF that fails the check.
TEST_P(Pathological, EndsInTimeWithBalancedRtf) {
  const Patho& p = GetParam();
  std::string dir = MakeTempDir("papyrine-patho-");
  WriteFile(dir + "/doc.tex", p.make());
  RunResult r =
      RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin", "doc.tex"}, "", kSecondsPerCase, dir);
  // Checked before the exit, so that a run over its time is reported as such and not as a process
  // that ended in some odd way.
  ASSERT_FALSE(r.timed_out) << "did not finish in time";
  ASSERT_TRUE(r.exited) << "killed by signal " << r.signal << "\n" << r.err.substr(0, 2000);
  EXPECT_EQ(r.status, p.status) << r.err.substr(0, 2000);
  // A null pointer must not reach std::string::find, which would read through it.
  if (p.message) {
    EXPECT_NE(r.err.find(p.message), std::string::npos) << r.err.substr(0, 2000);
  }
  std::string rtf = ReadFile(dir + "/doc.rtf");
  // CheckRtf gives an empty string when it has nothing to report, so a failure prints its finding.
  // The tests that also take runs ending with status 1 pass -1 here; those that expect status 0
  // leave the second argument out.
  EXPECT_EQ(CheckRtf(rtf, -1), "") << rtf.substr(0, 2000);
  // An empty string is found at position 0 of any text, so a forgotten fragment would make the
  // next check pass without testing anything.
  ASSERT_FALSE(p.fragment.empty()) << "every case names a piece of its RTF";
  // On failure prints the start and the end of the RTF. The size is compared before the
  // subtraction because size_t would wrap below zero, and substr throws for a start beyond the
  // end.
  EXPECT_NE(rtf.find(p.fragment), std::string::npos) << "RTF lacks <" << p.fragment << ">\n"
                                                     << rtf.substr(0, 1000) << "\n...\n"
                                                     << rtf.substr(rtf.size() > 1000 ? rtf.size() - 1000 : 0);
  RemoveTree(dir);
}

// An align of 50 KB converts whole: every row is there with its number.
TEST(PathologicalMath, FiftyKilobyteAlignConvertsWhole) {
  std::string doc = kBegin + "\\begin{align}\n";
  int rows = 0;
  // The size decides the number of rows, 50 * 1024 being 51 200 bytes. Every row carries its index
  // twice, in the subscript and at the end, so that one row can be told from another; rows ends as
  // the count of those written.
  while (doc.size() < 50 * 1024) {
    doc += "y_{" + std::to_string(rows) + "} &= \\frac{a}{b} + " + std::to_string(rows) + " \\\\\n";
    rows++;
  }
  doc += "z &= 0\n\\end{align}" + kEnd;
  std::string dir = MakeTempDir("papyrine-patho-");
  WriteFile(dir + "/doc.tex", doc);
  RunResult r = RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin", "doc.tex"}, "", 120, dir);
  ASSERT_FALSE(r.timed_out) << "did not finish in time";
  ASSERT_TRUE(r.exited) << "killed by signal " << r.signal;
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  // The index of the last row from the loop, since counting began at 0. The check adds the closing
  // brace after the number so that a longer number that merely starts with these digits does not
  // match.
  std::string last = std::to_string(rows - 1);
  // The last numbered row's linear result and the number of the closing row.
  EXPECT_NE(rtf.find("\\tab =a/b+" + last + "}"), std::string::npos);
  // Row index i has the equation number i + 1, so the loop's rows take 1 to rows, and the closing
  // "z" row, which the loop does not count, has rows + 1.
  EXPECT_NE(rtf.find("\\tab{\\b0 (" + std::to_string(rows + 1) + ")}"), std::string::npos);
  // The message would mean that the reader passed over \end{align}, in which case the rows might
  // be there but the environment was not closed by its own end.
  EXPECT_EQ(r.err.find("Could not find"), std::string::npos) << r.err.substr(0, 2000);
  RemoveTree(dir);
}

// Ten thousand formulas as Office Math: one zone for each, in order, each with its own
// numbers, every display with its equation number, and the RTF balanced.
TEST(PathologicalMath, TenThousandFormulasAsOfficeMath) {
  // Every tenth formula is a display and the rest are inline: 1000 equations and 9000 formulas in
  // running text.
  constexpr int kFormulas = 10000;
  std::string doc = kBegin;
  // The pieces the RTF must hold, in the order of the document: two for each inline formula and
  // four for each display, 22 000 in all. They are filled in step with the document, so a change
  // to a formula's source needs the same change to its pieces.
  std::vector<std::string> expected;
  for (int i = 0; i < kFormulas; i++) {
    std::string k = std::to_string(i);
    if (i % 10 == 9) {
      doc += "\\begin{equation}\\sum_{j=1}^{" + k + "} \\frac{x_j^2}{\\sqrt{" + k + "}}\\end{equation}\n";
      expected.push_back("{\\mmath{\\*\\moMathPara{\\*\\moMath {\\mnary");
      expected.push_back("{\\msup {\\mr " + k + "}}");
      expected.push_back("{\\mrad{\\mradPr{\\mdegHide on}}{\\mdeg }{\\me {\\mr " + k + "}}}");
      // Only displays are numbered, so the number follows from i: 9 gives 1, 19 gives 2 and 9999
      // gives 1000.
      expected.push_back("\\tab{\\b0 (" + std::to_string(i / 10 + 1) + ")}\\par");
    } else {
      doc += "Text $a_{" + k + "} = \\left(\\frac{" + k + "}{2}\\right)^2$.\n";
      expected.push_back("{\\mmath{\\*\\moMath {\\msSub{\\me {\\mr a}}{\\msub {\\mr " + k + "}}}");
      expected.push_back("{\\mf{\\mnum {\\mr " + k + "}}{\\mden {\\mr 2}}}");
    }
  }
  doc += kEnd;
  std::string dir = MakeTempDir("papyrine-patho-");
  WriteFile(dir + "/doc.tex", doc);
  RunResult r =
      RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin", "-M96", "doc.tex"}, "", 120, dir);
  ASSERT_FALSE(r.timed_out) << "did not finish in time";
  ASSERT_TRUE(r.exited) << "killed by signal " << r.signal;
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "");
  size_t zones = 0;
  // Counts the openings of a zone. Together with the ordered search below this rules out a
  // surplus: that search would pass over an additional zone between two pieces.
  for (size_t p = rtf.find("{\\mmath{"); p != std::string::npos; p = rtf.find("{\\mmath{", p + 1)) zones++;
  EXPECT_EQ(zones, static_cast<size_t>(kFormulas));
  size_t at = 0;
  // Each search starts behind the previous find, so a piece cannot match text already used or text
  // before it. A display needs this, as its number k is both the upper limit of the sum and the
  // radicand.
  for (const std::string& piece : expected) {
    size_t found = rtf.find(piece, at);
    // Must stop the test: npos plus the length of the piece would wrap to a small position, and
    // the following searches would start from the front again.
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << piece;
    at = found + piece.size();
  }
  EXPECT_EQ(r.err.find("not found"), std::string::npos) << r.err.substr(0, 2000);
  RemoveTree(dir);
}

// The RTF is written beside its final name and renamed into place: a run that ends
// normally replaces the old file with the complete RTF (with the old file's mode), one
// that a fatal error ends leaves the old file as it was; the directory holds nothing else.
TEST(OutputFile, ReplacedWholeWithItsModeAndNoTemporaryFileLeft) {
  // One document that converts and one whose macro calls itself until the converter gives up, each
  // run over an existing doc.rtf.
  const struct {
    const char* doc;
    int status;
  } runs[] = {{"\\begin{document}Fine.\\end{document}", 0},
              {"\\newcommand{\\again}{a\\again}\\begin{document}Text \\again\\end{document}", 1}};
  for (const auto& run : runs) {
    std::string dir = MakeTempDir("papyrine-patho-");
    std::filesystem::create_directories(dir + "/out");
    WriteFile(dir + "/doc.tex", run.doc);
    WriteFile(dir + "/out/doc.rtf", "an older RTF");
    // Set explicitly after the file is written, so the mode does not depend on the umask of the
    // test run. The same value is compared at the end.
    chmod((dir + "/out/doc.rtf").c_str(), 0640);
    RunResult r =
        RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin", "-o", "out/doc.rtf", "doc.tex"}, "",
                   kSecondsPerCase, dir);
    ASSERT_TRUE(r.exited && !r.timed_out);
    EXPECT_EQ(r.status, run.status) << r.err;
    std::vector<std::string> names;
    // A temporary file left behind would be a second entry and make the lists differ. The output
    // has a folder of its own, so the source document is not among the names.
    for (const auto& e : std::filesystem::directory_iterator(dir + "/out")) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"doc.rtf"});
    if (run.status == 0)
      EXPECT_EQ(CheckRtf(ReadFile(dir + "/out/doc.rtf")), "");
    else
      EXPECT_EQ(ReadFile(dir + "/out/doc.rtf"), "an older RTF");
    struct stat st;
    // Stops the test on failure, since st would otherwise be read without having been filled.
    ASSERT_EQ(stat((dir + "/out/doc.rtf").c_str(), &st), 0);
    // st_mode also holds the type of the file; the mask leaves the nine permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    RemoveTree(dir);
  }
}

// The last argument turns an entry's name into the test's name. GoogleTest accepts just letters,
// digits and underscores there and wants each name once, so a new entry needs a fresh name in that
// form.
INSTANTIATE_TEST_SUITE_P(Inputs, Pathological, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Patho>& info) { return std::string(info.param.name); });

// A document with a hostile .aux file beside it: the references still convert.
struct AuxPatho {
  const char* name;
  // Document and .aux are built apart and must agree on the label names, as \ref looks up in the
  // one what \newlabel gives in the other.
  std::string (*doc)();
  std::string (*aux)();
  const char* rtf;  // expected in the RTF
};

// The cases of a million braces put a good label on the line after the bad one. Finding its number
// 2 in the RTF shows that unbalanced braces spoil their own line and not the rest of the file.
const AuxPatho kAuxCases[] = {
    {"fifty_megabyte_aux", [] { return kBegin + "\\ref{last} \\ref{k99}" + kEnd; },
     [] {
       std::string aux;
       // Labels are added until the text passes 50 MB; the index serves only to make them
       // different. The document asks for k99, near the start, and for "last", which is added
       // behind everything, so both come out right only if the whole file is read.
       for (int i = 0; aux.size() < 50u * 1024 * 1024; i++)
         aux += "\\newlabel{k" + std::to_string(i) + "}{{" + std::to_string(i) + "}{1}{A title of some length}{x}{}}\n";
       return aux + "\\newlabel{last}{{final}{9}}\n";
     },
     "{\\fldrslt{final}}} {\\field{\\*\\fldinst{ HYPERLINK \\\\l \"k99\" }}{\\fldrslt{99}}}"},
    {"aux_line_of_a_million_open_braces", [] { return kBegin + "\\ref{a} \\ref{b}" + kEnd; },
     [] { return "\\newlabel{a}{{1}{1}}\n\\newlabel{x}" + Repeat("{", 1000000) + "\n\\newlabel{b}{{2}{1}}\n"; },
     "{\\fldrslt{2}}}"},
    {"aux_of_a_million_closing_braces", [] { return kBegin + "\\ref{b}" + kEnd; },
     [] { return Repeat("}", 1000000) + "\n\\newlabel{b}{{2}{1}}\n"; }, "{\\fldrslt{2}}}"},
    {"ten_thousand_labels_each_referenced_twice",
     [] {
       std::string s = kBegin;
       // Each label is referred to once before and once after it is set. The document has no
       // numbered heading or equation, so the 9999 expected as a link's text comes from the .aux.
       for (int i = 0; i < 10000; i++)
         s += "\\ref{l" + std::to_string(i) + "}\\label{l" + std::to_string(i) + "}\\ref{l" + std::to_string(i) + "}\n";
       return s + kEnd;
     },
     [] {
       std::string aux;
       for (int i = 0; i < 10000; i++)
         aux += "\\newlabel{l" + std::to_string(i) + "}{{" + std::to_string(i) + "}{1}}\n";
       return aux;
     },
     "{\\fldrslt{9999}}}"},
};

class PathologicalAux : public ::testing::TestWithParam<AuxPatho> {};

// The .aux has the document's base name and lies beside it, which is all the converter is told
// about it. Bad data there is no fatal error: every case expects status 0. The limit is 120
// seconds because of the 50 MB file.
TEST_P(PathologicalAux, EndsInTimeWithTheReferences) {
  const AuxPatho& p = GetParam();
  std::string dir = MakeTempDir("papyrine-patho-");
  WriteFile(dir + "/doc.tex", p.doc());
  WriteFile(dir + "/doc.aux", p.aux());
  RunResult r = RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin", "doc.tex"}, "", 120, dir);
  ASSERT_FALSE(r.timed_out) << "did not finish in time";
  ASSERT_TRUE(r.exited) << "killed by signal " << r.signal << "\n" << r.err.substr(0, 2000);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "") << rtf.substr(0, 2000);
  EXPECT_NE(rtf.find(p.rtf), std::string::npos) << rtf.substr(0, 3000);
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PathologicalAux, ::testing::ValuesIn(kAuxCases),
                         [](const ::testing::TestParamInfo<AuxPatho>& info) { return std::string(info.param.name); });

// --- Runs cut short, side files that are not files, inputs that are no document ---

// The doc.rtf a run leaves when a fatal error stops it: an earlier file of that name
// stays byte for byte; without one the cut-off RTF is kept, balanced, and holds what
// came before the fault but nothing after it.
struct CutShort {
  const char* name;
  std::string (*make)();
  const char* message;  // the fatal error on standard error
  std::string before;   // in the cut-off RTF
  std::string after;    // not in it: text behind the fault
};

// Bytes that look random but are the same in every run.
std::string NoiseBytes(size_t n) {
  std::string s(n, '\0');
  // A xorshift generator: each round mixes the state with three shifted copies of itself. The
  // start value must not be zero, since zero would give zero for ever. It is fixed, so a failure
  // can be repeated with the same bytes.
  uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Takes the top eight bits of the state as the next byte. Any value can come up, NUL included,
    // so the text must be handled by its length and not as a C string.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Begins with a blank line, so the text after the fault is a paragraph of its own. The words
// "third paragraph" are what the table's last column searches for. It is put together from kEnd
// when the program starts and so has to come after it.
const std::string kAfterFault = "\n\nThe third paragraph." + kEnd;

// The column "before" depends on when the fault strikes. If the first paragraph has already been
// converted, its text is expected; if the fault comes while the text is still being taken in, just
// the empty body "{}}" after the header is. Faults of both kinds must leave groups closed in the
// RTF.
const CutShort kCutShort[] = {
    {"macro_defined_by_itself_between_paragraphs",
     [] { return kBegin + "The first paragraph.\n\n\\def\\a{\\a}\\a" + kAfterFault; },
     "More than 100 PushSource() calls", "\\fi300 The first paragraph.\\par", "third paragraph"},
    {"expansion_past_sixteen_megabytes",
     [] {
       // Every call passes on twice its argument: 2, 4, 8 bytes and so on, which reaches 2^24
       // bytes, 16 MB, after 23 doublings. The size bound therefore strikes well before the bound
       // of 100 calls that stops the macro without an argument.
       return "\\newcommand{\\dup}[1]{\\dup{#1#1}}\n" + kBegin + "The first paragraph.\n\n\\dup{ab}" + kAfterFault;
     },
     "Expansion of a macro grows past", kHeaderEnd + "{}}", "third paragraph"},
    // The section reader takes in the included file before the section is converted.
    {"document_that_inputs_itself", [] { return kBegin + "The first paragraph.\n\n\\input{doc}" + kAfterFault; },
     "More than 100 PushSource() calls", kHeaderEnd + "{}}", "third paragraph"},
    {"ninety_nine_nested_bold_groups",
     [] { return kBegin + "The first paragraph.\n\n" + Repeat("\\textbf{", 99) + "x" + Repeat("}", 99) + kAfterFault; },
     "More than 100 PushSource() calls", "\\fi300 The first paragraph.\\par", "third paragraph"},
    {"hundred_nested_tabulars",
     [] {
       return kBegin + "The first paragraph.\n\n" + Repeat("\\begin{tabular}{c}a & ", 100) + "x" +
              Repeat("\\end{tabular}", 100) + kAfterFault;
     },
     "More than 100 PushSource() calls", "\\fi300 The first paragraph.\\par", "third paragraph"},
    {"megabyte_of_random_bytes", [] { return NoiseBytes(1 << 20); }, "Could not find <\\begin{document}>", "{\\rtf1",
     "third paragraph"},
    // The header's list table is written when the output is closed: the cut-off RTF
    // has the list that came before the fault.
    {"fault_after_a_list",
     [] { return kBegin + "\\begin{enumerate}\\item one\\end{enumerate}\n\n\\def\\a{\\a}\\a" + kAfterFault; },
     "More than 100 PushSource() calls", "{\\listoverride\\listid1\\listoverridecount0\\ls1}", "third paragraph"},
};

void PrintTo(const CutShort& c, std::ostream* os) { *os << c.name; }

// Two tests share this fixture, so each entry of kCutShort runs twice: once over an existing
// doc.rtf and once without one.
class RunCutShort : public ::testing::TestWithParam<CutShort> {};

// The names directly in the folder, sorted because a directory iterator gives them in no fixed
// order. Callers must write their expected lists in sorted order as well. Subfolders appear by
// name and are not entered.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST_P(RunCutShort, LeavesAnEarlierRtfUnchanged) {
  const CutShort& c = GetParam();
  std::string dir = MakeTempDir("papyrine-patho-");
  WriteFile(dir + "/doc.tex", c.make());
  const std::string old = "{\\rtf1 the last good conversion}\n";
  // Written before the run, under the name the converter derives from doc.tex. This file is what
  // separates this test from the next one.
  WriteFile(dir + "/doc.rtf", old);
  RunResult r =
      RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin", "doc.tex"}, "", kSecondsPerCase, dir);
  ASSERT_FALSE(r.timed_out) << "did not finish in time";
  ASSERT_TRUE(r.exited) << "killed by signal " << r.signal;
  EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 2000);
  // The user must learn that the RTF on disk is not the result of this run, so the message is
  // required here, and its absence is required where no earlier file existed.
  EXPECT_NE(r.err.find("<doc.rtf> is left as it was"), std::string::npos) << r.err.substr(0, 2000);
  EXPECT_EQ(ReadFile(dir + "/doc.rtf"), old);
  // The temporary file the run wrote is gone.
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"doc.rtf", "doc.tex"}));
  RemoveTree(dir);
}

TEST_P(RunCutShort, WithoutAnEarlierRtfKeepsTheBalancedCutOffOne) {
  const CutShort& c = GetParam();
  std::string dir = MakeTempDir("papyrine-patho-");
  WriteFile(dir + "/doc.tex", c.make());
  RunResult r =
      RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin", "doc.tex"}, "", kSecondsPerCase, dir);
  ASSERT_FALSE(r.timed_out) << "did not finish in time";
  ASSERT_TRUE(r.exited) << "killed by signal " << r.signal;
  EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err.substr(0, 2000);
  EXPECT_EQ(r.err.find("is left as it was"), std::string::npos) << r.err.substr(0, 2000);
  std::string rtf = ReadFile(dir + "/doc.rtf");
  // The run ended in the middle of the text, perhaps with many groups open, and yet the kept RTF
  // must pass the check.
  EXPECT_EQ(CheckRtf(rtf, -1), "") << rtf.substr(0, 2000);
  EXPECT_NE(rtf.find(c.before), std::string::npos) << rtf.substr(rtf.size() > 2000 ? rtf.size() - 2000 : 0);
  // Guards against a converter that reports the error and then carries on with the rest of the
  // document.
  EXPECT_EQ(rtf.find(c.after), std::string::npos);
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"doc.rtf", "doc.tex"}));
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Inputs, RunCutShort, ::testing::ValuesIn(kCutShort),
                         [](const ::testing::TestParamInfo<CutShort>& info) { return std::string(info.param.name); });

// A side file that is no regular file: a symbolic link to /dev/zero (endless bytes), a
// pipe nobody writes to (a read would wait for ever) or a folder. Each is a warning and
// reads as missing; the conversion goes on to its end in time.
enum class SideKind { DevZero, Fifo, Folder };

struct SideFile {
  // Used as the test's name, so it has to be free of dots.
  std::string name;
  std::string file;    // made beside the document in place of the real file
  std::string option;  // "-a" or "-b" naming the file, or empty
  SideKind kind;
};

// Crosses the seven file names with the three kinds, which gives 21 cases. The names that start
// with "doc" are found by the converter on its own; those that start with "named" are handed over
// with an option, so both ways of opening a side file are tested.
std::vector<SideFile> SideFiles() {
  const std::pair<std::string, std::string> targets[] = {{"doc.aux", ""},    {"doc.bbl", ""}, {"doc.toc", ""},
                                                         {"doc.lof", ""},    {"doc.lot", ""}, {"named.aux", "-a"},
                                                         {"named.bbl", "-b"}};
  const std::pair<const char*, SideKind> kinds[] = {
      {"link_to_dev_zero", SideKind::DevZero}, {"fifo_without_writer", SideKind::Fifo}, {"folder", SideKind::Folder}};
  std::vector<SideFile> out;
  for (const auto& [file, option] : targets)
    for (const auto& [kind_name, kind] : kinds) {
      std::string name = file + "_" + kind_name;
      // GoogleTest allows no dot in a test name: "doc.aux" and "folder" become "doc_aux_folder".
      std::replace(name.begin(), name.end(), '.', '_');
      out.push_back({name, file, option, kind});
    }
  return out;
}

void PrintTo(const SideFile& s, std::ostream* os) { *os << s.name; }

class SideFileNotRegular : public ::testing::TestWithParam<SideFile> {};

TEST_P(SideFileNotRegular, WarnsAndConvertsAsIfMissing) {
  const SideFile& s = GetParam();
  std::string dir = MakeTempDir("papyrine-patho-");
  // Asks for every kind of side file in the list: the contents and the two lists for .toc, .lof
  // and .lot, \ref for the .aux, \cite and \bibliography for the .bbl. Without one of these
  // commands the file in question might not be opened and its warning would be missing.
  WriteFile(dir + "/doc.tex", kBegin +
                                  "\\tableofcontents\\listoffigures\\listoftables\n"
                                  "See \\ref{a} and \\cite{k}.\n\\bibliography{refs}\nThe last words." +
                                  kEnd);
  std::string path = dir + "/" + s.file;
  switch (s.kind) {
    case SideKind::DevZero: ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); break;
    // Opening a pipe for reading normally waits until somebody opens it for writing. Nobody does
    // here, so a converter that opens it before looking at its type would run into the timeout.
    case SideKind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    case SideKind::Folder: std::filesystem::create_directory(path); break;
  }
  std::vector<std::string> argv = {PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin"};
  // The option and its file go before the document's name. The other cases run with the plain
  // command line.
  if (!s.option.empty()) argv.insert(argv.end(), {s.option, s.file});
  argv.push_back("doc.tex");
  RunResult r = RunProgram(argv, "", kSecondsPerCase, dir);
  ASSERT_FALSE(r.timed_out) << "did not finish in time";
  ASSERT_TRUE(r.exited) << "killed by signal " << r.signal << "\n" << r.err.substr(0, 2000);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  EXPECT_NE(r.err.find("<" + s.file + "> is not a regular file; it is read as missing"), std::string::npos) << r.err;
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "") << rtf.substr(0, 2000);
  // The reference and the citation went unresolved, as without the file.
  EXPECT_NE(rtf.find("See ? and \n[?]."), std::string::npos) << rtf.substr(rtf.size() > 1000 ? rtf.size() - 1000 : 0);
  // Stands at the end of the document, behind all the commands that want a side file, and so shows
  // that the conversion did not stop at one of them.
  EXPECT_NE(rtf.find("The last words."), std::string::npos);
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Kinds, SideFileNotRegular, ::testing::ValuesIn(SideFiles()),
                         [](const ::testing::TestParamInfo<SideFile>& info) { return info.param.name; });

// Input that is no document at all ends the run with an error, whether its bytes are
// noise or all zero; a file of NUL bytes is not taken for an empty document.
TEST(NoDocument, NulBytesOnlyAreReportedAsRandomBytesAre) {
  // The NUL strings are built from a count and a character, as a literal would end at its first
  // NUL. The single byte is the smallest such input; the megabyte checks that size makes no
  // difference. A file of no bytes at all is another matter and converts with status 0 in the
  // first table.
  const struct {
    std::string text;
    const char* message;
  } inputs[] = {{std::string(1 << 20, '\0'), "The input holds only NUL bytes: there is no document in it"},
                {std::string(1, '\0'), "The input holds only NUL bytes: there is no document in it"},
                {NoiseBytes(1 << 20), "Could not find <\\begin{document}>"}};
  for (const auto& in : inputs) {
    // Each input is given once as a file and once on standard input. In the second case no file
    // name is passed and no doc.tex is written, so the bytes must arrive through the pipe, NULs
    // included.
    for (bool on_stdin : {false, true}) {
      std::string dir = MakeTempDir("papyrine-patho-");
      std::vector<std::string> argv = {PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin"};
      if (!on_stdin) {
        WriteFile(dir + "/doc.tex", in.text);
        argv.push_back("doc.tex");
      }
      RunResult r = RunProgram(argv, on_stdin ? in.text : "", kSecondsPerCase, dir);
      ASSERT_TRUE(r.exited && !r.timed_out);
      EXPECT_EQ(r.status, 1) << r.err.substr(0, 2000);
      EXPECT_NE(r.err.find(in.message), std::string::npos) << r.err.substr(0, 2000);
      EXPECT_EQ(r.out.find("\\par"), std::string::npos) << "no document text is written";
      RemoveTree(dir);
    }
  }
}

// An output that is the input by another name is refused before anything is written:
// the document stays as it was, whatever the name the output is given.
TEST(OutputFile, ThatIsTheInputIsRefusedUnderEveryName) {
  const std::string source = "\\begin{document}Source text.\\end{document}\n";
  // Four names for one file: the name itself, a symbolic link, a way through a subfolder and a
  // hard link. Comparing the names as text would catch just the first.
  for (const char* name : {"doc.tex", "link.rtf", "sub/../doc.tex", "hard.rtf"}) {
    std::string dir = MakeTempDir("papyrine-patho-");
    // The folder must exist for "sub/../doc.tex" to lead anywhere, because the system looks up
    // each part of a path in turn.
    std::filesystem::create_directories(dir + "/sub");
    WriteFile(dir + "/doc.tex", source);
    // The target is relative, and a link's target is looked up from the folder of the link, so
    // this works wherever the temporary folder lies.
    ASSERT_EQ(symlink("doc.tex", (dir + "/link.rtf").c_str()), 0);
    // A hard link has no path to follow back to doc.tex; the two share nothing but the file
    // itself, so it takes the identity of the file to see that they are the same.
    ASSERT_EQ(link((dir + "/doc.tex").c_str(), (dir + "/hard.rtf").c_str()), 0);
    RunResult r =
        RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin", "-o", name, "doc.tex"}, "", 5, dir);
    ASSERT_TRUE(r.exited && !r.timed_out);
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find("would overwrite the input document"), std::string::npos) << name << "\n" << r.err;
    EXPECT_EQ(ReadFile(dir + "/doc.tex"), source) << name;
    // The refusal must come before any output is begun: no temporary file may have been added, and
    // neither link may be gone.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"doc.tex", "hard.rtf", "link.rtf", "sub"})) << name;
    RemoveTree(dir);
  }
}

// Standard output closed: the failed write is reported and the status says so.
TEST(OutputFile, ClosedStandardOutputFails) {
  // The shell closes standard output with ">&-" and then replaces itself through exec, so status
  // and messages are the converter's own. The arguments after the script become $0, the program,
  // and $1, the configuration folder, which keeps their paths out of the shell's quoting. The
  // document comes in on standard input.
  RunResult r =
      RunProgram({"/bin/sh", "-c", "exec \"$0\" -P \"$1\" - >&-", PAPYRINE_BIN, std::string(FIXTURES_DIR) + "/cfgmin"},
                 "\\begin{document}Text.\\end{document}\n", 5);
  ASSERT_TRUE(r.exited && !r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error writing RTF file <standard output>"), std::string::npos) << r.err;
}

// A write that fails half way (here a file size limit, as a full disk would) keeps the
// earlier RTF and leaves no temporary file.
TEST(OutputFile, FailedWriteKeepsTheEarlierRtf) {
  std::string dir = MakeTempDir("papyrine-patho-");
  // A million bytes of text, so that the RTF is sure to run into the limit set below. The test
  // writes this file itself, outside the shell with the limit.
  WriteFile(dir + "/doc.tex", kBegin + Repeat("word ", 200000) + kEnd);
  WriteFile(dir + "/doc.rtf", "an older RTF");
  // Going over a file size limit normally kills the process with SIGXFSZ. The empty trap ignores
  // the signal, and an ignored signal stays ignored across exec, so the write fails with "File too
  // large" instead and the converter can clean up. A limit of 100 blocks is at most 102 400 bytes
  // with blocks of 512 or 1024, far below the text.
  RunResult r = RunProgram({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 100; exec \"$0\" -P \"$1\" doc.tex", PAPYRINE_BIN,
                            std::string(FIXTURES_DIR) + "/cfgmin"},
                           "", kSecondsPerCase, dir);
  ASSERT_TRUE(r.exited && !r.timed_out);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Error writing RTF file <doc.rtf>: File too large"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(dir + "/doc.rtf"), "an older RTF");
  EXPECT_EQ(Names(dir), (std::vector<std::string>{"doc.rtf", "doc.tex"}));
  RemoveTree(dir);
}

// Inputs whose time once grew with the square of their size or beyond, some under an
// equation option: a macro that repeats its argument, deeply nested brackets and
// brackets with scripts in Office Math, a macro that opens a formula using itself, and
// nested uses of a macro that repeats its argument, which would expand to gigabytes.
struct ScalingPatho {
  const char* name;
  const char* option;  // one more command-line option, or nullptr
  std::string (*make)();
  int status;
  const char* message;   // expected on standard error, or nullptr
  std::string fragment;  // expected in the RTF
};

// \x{\x{...\x{a}...}}, depth deep, with \x repeating its argument copies times.
std::string NestedRepeats(int copies, int depth) {
  // Each level multiplies the text by copies: two copies nested two deep turn "a" into "aaaa". The
  // case with 64 copies and a depth of 5 would give 64^5, over a thousand million letters, from a
  // few hundred bytes of source, so the converter has to stop in the course of the expansion.
  return "\\newcommand{\\x}[1]{" + Repeat("#1", copies) + "}\n" + kBegin + Repeat("\\x{", depth) + "a" +
         Repeat("}", depth) + kEnd;
}

const ScalingPatho kScalingCases[] = {
    {"macro_repeating_its_argument_a_hundred_thousand_times", nullptr,
     [] { return "\\newcommand{\\x}[1]{" + Repeat("#1", 100000) + "}\n" + kBegin + "\\x{ab}" + kEnd; }, 0, nullptr,
     "\\fi300 " + Repeat("ab", 100000) + " \\par"},
    {"five_thousand_nested_lefts_and_rights_in_office_math", "-M96",
     [] { return kBegin + "$" + Repeat("\\left(", 5000) + "x" + Repeat("\\right)", 5000) + "$" + kEnd; }, 0,
     "\\right without \\left", Repeat("{\\md{\\mdPr{\\mbegChr )}{\\mendChr )}}{\\me }}", 3)},
    {"ten_thousand_closing_brackets_with_scripts_in_office_math", "-M96",
     [] { return kBegin + "$" + Repeat(")^2", 10000) + "$" + kEnd; }, 0, nullptr,
     Repeat("{\\msSup{\\me {\\mr )}}{\\msup {\\mr 2}}}", 3) + "}}}}"},
    {"ten_thousand_bars_with_scripts_in_office_math", "-M96",
     [] { return kBegin + "$" + Repeat("x|^2", 10000) + "$" + kEnd; }, 0, nullptr,
     Repeat("{\\mr x}{\\msSup{\\me {\\mr \\u8739\\'3f}}{\\msup {\\mr 2}}}", 3) + "}}}}"},
    {"macro_opening_a_formula_that_uses_it_in_a_preamble", "-M99",
     [] { return std::string("\\newcommand{\\testsize}{$y\\testsize$4}\\testsize"); }, 1,
     "Expansion of \\testsize in a formula stops here", "\\ansicpg1252"},
    {"macro_opening_a_formula_that_uses_it", "-M99",
     [] { return "\\newcommand{\\testsize}{$y\\testsize$4}\n" + kBegin + "Text \\testsize" + kEnd; }, 1,
     "More than 100 PushSource() calls", kHeaderEnd},
    {"macro_of_64_copies_nested_five_deep", nullptr, [] { return NestedRepeats(64, 5); }, 1,
     "Expansion of a macro grows past", "aaaa\\par\n}"},
    {"many_small_expansions_past_the_bound_of_a_document", nullptr,
     [] { return "\\newcommand{\\w}{" + Repeat("word ", 200) + "}\n" + kBegin + Repeat("\\w\n", 5000) + kEnd; }, 1,
     "Expansion of a macro grows past", "word word"},
    {"many_small_expansions_below_the_bound_of_a_document", nullptr,
     [] {
       // Each use gives 200 * 5 = 1000 bytes, so 3000 uses make 3 MB and must pass, while the 5000
       // uses of the case before make 5 MB and must stop. Changing either count, or the length of
       // the macro, may move a case to the other side of the bound.
       return "\\newcommand{\\w}{" + Repeat("word ", 200) + "}\n" + kBegin + Repeat("\\w\n", 3000) + "End." + kEnd;
     },
     0, nullptr, "word End."},
    // The bound grows with the document: 6 MB of expansions in a 450 KB document that
    // uses its one macro on every line is a document, not a runaway.
    {"large_document_using_its_macro_on_every_line", nullptr,
     [] {
       return "\\newcommand{\\w}{" + Repeat("word ", 8) + "}\n" + kBegin + Repeat("\\w\n", 150000) + "End." + kEnd;
     },
     0, nullptr, "word End."},
};

void PrintTo(const ScalingPatho& p, std::ostream* os) { *os << p.name; }

class PathologicalScaling : public ::testing::TestWithParam<ScalingPatho> {};

TEST_P(PathologicalScaling, EndsWithDefinedStatusAndBalancedRtf) {
  const ScalingPatho& p = GetParam();
  std::string dir = MakeTempDir("papyrine-patho-");
  WriteFile(dir + "/doc.tex", p.make());
  // Built step by step because the option is there in some cases only; a null pointer must not be
  // turned into a string.
  std::vector<std::string> args = {PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin"};
  if (p.option) args.push_back(p.option);
  args.push_back("doc.tex");
  RunResult r = RunProgram(args, "", kSecondsPerCase, dir);
  ASSERT_FALSE(r.timed_out) << "did not finish in time";
  ASSERT_TRUE(r.exited) << "killed by signal " << r.signal << "\n" << r.err.substr(0, 2000);
  EXPECT_EQ(r.status, p.status) << r.err.substr(0, 2000);
  if (p.message) {
    EXPECT_NE(r.err.find(p.message), std::string::npos) << r.err.substr(0, 2000);
  }
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf, -1), "") << rtf.substr(0, 2000);
  // Cuts the fragment for the message, as one of them is 200 000 letters long.
  EXPECT_NE(rtf.find(p.fragment), std::string::npos) << "RTF lacks <" << p.fragment.substr(0, 200) << ">\n"
                                                     << rtf.substr(rtf.size() > 1000 ? rtf.size() - 1000 : 0);
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PathologicalScaling, ::testing::ValuesIn(kScalingCases),
                         [](const ::testing::TestParamInfo<ScalingPatho>& info) {
                           return std::string(info.param.name);
                         });

// The document's own package files, hostile ones included: each run ends in time with
// the document converted and the package's trouble reported.
struct PackagePatho {
  // The test's name. There is no column for the status: whatever is wrong with a package, the run
  // must end with 0.
  const char* name;
  // The files beside the document (a name ending in '/' is made as a folder), given
  // the document's folder.
  std::vector<std::pair<std::string, std::string>> (*files)(const std::string& dir);
  const char* message;  // expected on standard error, or nullptr
  const char* rtf;      // expected in the RTF
};

std::string PackageDoc(const std::string& packages) {
  // \probe is left undefined here. A case has it defined in the package or in its own preamble
  // text, and the sentence in the RTF then shows which definition was in force in the body.
  return "\\documentclass{article}\n" + packages + "\n\\begin{document}\nThe text \\probe.\n\\end{document}\n";
}

const PackagePatho kPackageCases[] = {
    {"package_that_loads_itself",
     [](const std::string&) -> std::vector<std::pair<std::string, std::string>> {
       // The definition follows the two attempts of the package to load itself. It must still be
       // taken, so refusing the inner loads may not end the reading of the outer file.
       return {{"self.sty", "\\RequirePackage{self}\\usepackage{self}\n\\newcommand\\probe{converted}\n"},
               {"doc.tex", PackageDoc("\\usepackage{self}")}};
     },
     "self.sty loads itself in turn", "The text converted."},
    {"fifty_megabyte_package",
     [](const std::string&) -> std::vector<std::pair<std::string, std::string>> {
       // 62 bytes repeated 800 000 times are nearly 50 MB. The document defines \probe itself, so
       // its text converts without the package.
       return {{"big.sty", Repeat("\\newcommand\\probe{from the big file}% padding padding padding\n", 800000)},
               {"doc.tex", PackageDoc("\\usepackage{big}\\newcommand\\probe{converted}")}};
     },
     "big.sty is larger than", "The text converted."},
    {"package_with_an_unterminated_definition",
     [](const std::string&) -> std::vector<std::pair<std::string, std::string>> {
       // One group is the body of \broken and a thousand more are opened inside it, which makes
       // the 1001 of the expected message. \probe is defined before the damage and has to survive
       // it.
       return {{"open.sty", "\\newcommand\\probe{converted}\n\\def\\broken#1{" + Repeat("{never closed ", 1000)},
               {"doc.tex", PackageDoc("\\usepackage{open}")}};
     },
     "open.sty ends inside 1001 group(s)", "The text converted."},
    {"package_that_is_a_directory",
     [](const std::string&) -> std::vector<std::pair<std::string, std::string>> {
       return {{"folder.sty/", ""}, {"doc.tex", PackageDoc("\\usepackage{folder}\\newcommand\\probe{converted}")}};
     },
     "Unknown style option folder ignored", "The text converted."},
    {"package_named_through_dot_dot",
     [](const std::string&) -> std::
                                vector<std::pair<std::string, std::string>> {
                                  return {{"sub/", ""},
                                          {"up.sty", "\\newcommand\\probe{read through dot dot}\n"},
                                          {"doc.tex", PackageDoc("\\usepackage{sub/../up}")}};
                                },
     nullptr, "The text read through dot dot."},
    {"package_named_by_an_absolute_path",
     [](const std::string& dir) -> std::vector<std::pair<std::string, std::string>> {
       // The one case that needs its folder: the absolute path is not known until the test has
       // made the temporary folder, which is why these functions take it as an argument.
       return {{"lib/abs.sty", "\\newcommand\\probe{read by its absolute name}\n"},
               {"doc.tex", PackageDoc("\\usepackage{" + dir + "/lib/abs}")}};
     },
     nullptr, "The text read by its absolute name."},
    {"packages_loading_each_other_a_hundred_deep",
     [](const std::string&) -> std::vector<std::pair<std::string, std::string>> {
       std::vector<std::pair<std::string, std::string>> files;
       // Makes p0 to p99, each loading the next, so the chain is far longer than the 20 files
       // allowed. No two loads name the same file, so a check for a package loading itself would
       // not stop it; the depth has to.
       for (int i = 0; i < 100; i++)
         files.push_back({"p" + std::to_string(i) + ".sty", "\\RequirePackage{p" + std::to_string(i + 1) + "}\n"});
       files.push_back({"doc.tex", PackageDoc("\\usepackage{p0}\\newcommand\\probe{converted}")});
       return files;
     },
     "is loaded more than 20 files deep", "The text converted."},
    {"package_of_a_hundred_thousand_lines_it_cannot_take",
     [](const std::string&) -> std::vector<std::pair<std::string, std::string>> {
       // The definition stands behind 100 000 lines that cannot be used, so the package must be
       // read to its end, with the warnings cut short on the way.
       return {
           {"odd.sty", Repeat("\\vskip 1pt \\hbox{x} \\@tempcnta=1\n", 100000) + "\\newcommand\\probe{converted}\n"},
           {"doc.tex", PackageDoc("\\usepackage{odd}")}};
     },
     "further lines it cannot take are skipped without a warning", "The text converted."},
    {"package_conditionals_nested_and_never_closed",
     [](const std::string&) -> std::vector<std::pair<std::string, std::string>> {
       // 10 000 conditionals are opened and none is closed. The definition comes before them, so
       // skipping to the end of the file may not undo what was already read.
       return {{"cond.sty", "\\newcommand\\probe{converted}\n" + Repeat("\\ifx\\a\\b \\iffalse ", 5000) + "\\else"},
               {"doc.tex", PackageDoc("\\usepackage{cond}")}};
     },
     nullptr, "The text converted."},
};

void PrintTo(const PackagePatho& p, std::ostream* os) { *os << p.name; }

class PathologicalPackage : public ::testing::TestWithParam<PackagePatho> {};

TEST_P(PathologicalPackage, EndsInTimeWithTheDocumentConverted) {
  const PackagePatho& p = GetParam();
  std::string dir = MakeTempDir("papyrine-patho-");
  for (const auto& [name, content] : p.files(dir)) {
    // A name may hold a folder, as in "lib/abs.sty", which has to exist before the file can be
    // written. Each case also supplies its doc.tex through this list; the loop adds none of its
    // own.
    std::filesystem::create_directories(std::filesystem::path(dir + "/" + name).parent_path());
    if (name.back() == '/')
      std::filesystem::create_directories(dir + "/" + name);
    else
      WriteFile(dir + "/" + name, content);
  }
  RunResult r =
      RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin", "doc.tex"}, "", kSecondsPerCase, dir);
  ASSERT_FALSE(r.timed_out) << "did not finish in time";
  ASSERT_TRUE(r.exited) << "killed by signal " << r.signal << "\n" << r.err.substr(0, 2000);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  if (p.message) {
    EXPECT_NE(r.err.find(p.message), std::string::npos) << r.err.substr(0, 2000);
  }
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "") << rtf.substr(0, 2000);
  EXPECT_NE(rtf.find(p.rtf), std::string::npos) << rtf.substr(rtf.size() > 1000 ? rtf.size() - 1000 : 0);
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PathologicalPackage, ::testing::ValuesIn(kPackageCases),
                         [](const ::testing::TestParamInfo<PackagePatho>& info) {
                           return std::string(info.param.name);
                         });

// biblatex's .bbl data at its limits, and .bbl files of the other kind: each run ends
// in time with a balanced RTF, the bibliography written as far as the data goes.
struct BblPatho {
  const char* name;
  // The document and its .bbl must use the same keys, apart from those that are meant to be
  // missing.
  std::string (*tex)();
  std::string (*bbl)();
  const char* message;  // expected on standard error, or nullptr
  std::string rtf;      // expected in the RTF
};

std::string BiblatexDoc(const std::string& options, const std::string& body) {
  // Loads biblatex with the given options, which may be empty, and prints the bibliography after
  // the body. The entries appear in the RTF at that place.
  return "\\documentclass{article}\n\\usepackage[" + options + "]{biblatex}\n\\begin{document}\n" + body +
         "\n\\printbibliography\n\\end{document}\n";
}

std::string BblEntry(const std::string& key, const std::string& names, const std::string& fields) {
  // Always a book with one author, as the count in \name says. Cases with more authors or another
  // type write their entry out. The fields must end with a newline so that \endentry stands on its
  // own line.
  return "\\entry{" + key + "}{book}{}\n\\name{author}{1}{}{%\n" + names + "}\n" + fields + "\\endentry\n";
}

std::string BblName(const std::string& family, const std::string& given) {
  // The initials are fixed as F and G whatever the names are. A style that shortens given names
  // therefore writes "G." for each author, as in the fragment "Family18, G.".
  return "{{hash=h}{%\nfamily={" + family + "},\nfamilyi={F\\bibinitperiod},\ngiven={" + given +
         "},\ngiveni={G\\bibinitperiod}}}%\n";
}

std::string Bbl(const std::string& entries) {
  // Wraps entries in the section and list commands that biblatex data has around them. Text
  // without this frame is what the case with a BibTeX .bbl supplies.
  return "\\refsection{0}\n\\datalist[entry]{nty/global//global/global}\n" + entries +
         "\\enddatalist\n\\endrefsection\n";
}

const BblPatho kBblCases[] = {
    {"bbl_cut_off_inside_an_entry", [] { return BiblatexDoc("style=numeric", "\\cite{a} \\cite{b}"); },
     [] {
       // The cut after 120 characters falls in the first author's family name: the frame takes 59,
       // the start of the entry 39 and the start of the name 12, which leaves "family={Al". Longer
       // text in the helpers would move the cut. The second entry breaks off in a name as well,
       // and its key must still stand for it in the citation.
       return Bbl(BblEntry("a", BblName("Alpha", "Ann"), "\\field{title}{First}\n")).substr(0, 120) +
              "\n\\entry{b}{book}{}\n\\name{author}{1}{}{{{hash=x}{family={Cut";
     },
     "ends inside an entry", "{\\b b}"},
    {"entry_without_fields", [] { return BiblatexDoc("style=authoryear", "\\cite{a}"); },
     [] { return Bbl("\\entry{a}{book}{}\n\\endentry\n"); }, nullptr, "{\\*\\bkmkstart BIB_a}{\\*\\bkmkend BIB_a}"},
    {"five_thousand_authors_all_written", [] { return BiblatexDoc("maxbibnames=99999", "\\cite{many}"); },
     [] {
       std::string names;
       // The limit on names in the options is above 5000, so every author is to be written.
       // Counting from 0 the last is Family4999, which the fragment expects after the "and".
       for (int i = 0; i < 5000; i++) names += BblName("Family" + std::to_string(i), "Given");
       return Bbl("\\entry{many}{book}{}\n\\name{author}{5000}{}{%\n" + names +
                  "}\n\\field{title}{Crowd}\n\\endentry\n");
     },
     nullptr, "Given Family4998, and Given Family4999. {\\i Crowd}."},
    {"five_thousand_authors_cut_to_one", [] { return BiblatexDoc("style=authoryear", "\\cite{many}"); },
     [] {
       std::string names;
       // The same data without the higher limit: one name and "et al." remain, so a long list
       // costs no space in the RTF, though it must still be read.
       for (int i = 0; i < 5000; i++) names += BblName("Family" + std::to_string(i), "Given");
       return Bbl("\\entry{many}{book}{}\n\\name{author}{5000}{}{%\n" + names +
                  "}\n\\field{title}{Crowd}\n\\field{year}{2000}\n\\endentry\n");
     },
     nullptr, "Family0, Given et\\~al. (2000). {\\i Crowd}."},
    {"one_megabyte_title", [] { return BiblatexDoc("", "\\cite{big}"); },
     [] {
       return Bbl(BblEntry("big", BblName("Long", "Lee"), "\\field{title}{" + Repeat("word ", 200000) + "end}\n"));
     },
     nullptr, "word end}."},
    {"odd_keys", [] { return BiblatexDoc("", "\\cite{k{e}y} \\cite{m\xc3\xbcller} \\cite{a b}"); },
     [] {
       // One key holds braces and one the two UTF-8 bytes of a letter with an umlaut. The third
       // key that the document cites, "a b", has no entry here, and the message must name it.
       return Bbl(BblEntry("k{e}y", BblName("Brace", "B"), "\\field{title}{Braced}\n") +
                  BblEntry("m\xc3\xbcller", BblName("M\xc3\xbcller", "M"), "\\field{title}{Umlaut}\n"));
     },
     "<a b>", "{\\i Umlaut}."},
    {"biblatex_data_beside_a_bibtex_document",
     [] {
       return std::string(
           "\\documentclass{article}\n\\begin{document}\n\\cite{a}\n\\bibliographystyle{plain}\n"
           "\\bibliography{refs}\n\\end{document}\n");
     },
     [] { return Bbl(BblEntry("a", BblName("Alpha", "Ann"), "\\field{title}{Data}\n")); },
     "holds biblatex's data, but the document does not load biblatex", "Ann Alpha.  {\\i Data}."},
    {"bibtex_bbl_beside_a_biblatex_document", [] { return BiblatexDoc("", "\\cite{a}"); },
     [] {
       return std::string(
           "\\begin{thebibliography}{1}\n\\bibitem{a}\nA. Author.\n\\newblock Old.\n\\end{thebibliography}\n");
     },
     "holds no biblatex data: run biber", "A. Author."},
    {"set_holding_itself_and_a_missing_member", [] { return BiblatexDoc("style=ieee,subentry", "\\cite{s,m}"); },
     [] {
       // The set lists itself, a key with no entry and one member twice. In the RTF the member
       // comes first as (a) and the paragraph ends after it, so none of the other three adds a
       // line, and the set does not go round in itself.
       return Bbl(
           "\\entry{s}{set}{}\n\\set{s,nobody,m,m}\n\\endentry\n"
           "\\entry{m}{article}{skipbib=true,skiplab=true}\n\\inset{s}\n\\field{title}{Member}\n\\endentry\n");
     },
     nullptr, "]\\tab {\\*\\bkmkstart BIB_m}{\\*\\bkmkend BIB_m}(a) \\ldblquote Member.\\rdblquote \\par"},
    {"five_thousand_authors_in_apa", [] { return BiblatexDoc("style=apa", "\\cite{many}"); },
     [] {
       std::string names;
       // APA shortens a long list to its first 19 names, an ellipsis and the last. Counting from 0
       // these are Family0 to Family18 and then Family4999, which is the seam the fragment looks
       // at.
       for (int i = 0; i < 5000; i++) names += BblName("Family" + std::to_string(i), "Given");
       return Bbl("\\entry{many}{book}{}\n\\name{author}{5000}{}{%\n" + names +
                  "}\n\\field{title}{Many}\n\\field{year}{2000}\n\\endentry\n");
     },
     nullptr, "Family18, G., . . . Family4999, G. (2000)."},
    // BibTeX .bbl files whose helpers nobody defines, nested or many, and one cut off
    // inside an entry's argument.
    {"bibtex_helpers_nobody_defines_nested_three_hundred_deep",
     [] {
       return std::string(
           "\\documentclass{article}\n\\begin{document}\n\\cite{a}\n\\bibliography{x}\n\\end{document}\n");
     },
     [] {
       // Each unknown helper has two arguments and the next one sits in the second. The innermost
       // "kept" must come through all 300 levels, so the last argument is what remains of a helper
       // that nobody defines.
       return "\\begin{thebibliography}{1}\n\\bibitem{a}\n" + Repeat("\\zzhelper{no}{", 300) + "kept" +
              Repeat("}", 300) + "\n\\end{thebibliography}\n";
     },
     "Bibliography helper \\zzhelper is not known", "kept"},
    {"bibtex_fifty_thousand_helpers_nobody_defines",
     [] {
       return std::string(
           "\\documentclass{article}\n\\begin{document}\n\\cite{a}\n\\bibliography{x}\n\\end{document}\n");
     },
     [] {
       // The same helper side by side: of each pair "{a}{b}" the RTF keeps "{b}". The final "end."
       // shows that all of them were passed.
       return "\\begin{thebibliography}{1}\n\\bibitem{a}\n" + Repeat("\\zzhelper{a}{b} ", 50000) +
              "end.\n\\end{thebibliography}\n";
     },
     "Bibliography helper \\zzhelper is not known", "{b} {b} end."},
    {"bibtex_entry_with_an_unclosed_brace",
     [] {
       return std::string(
           "\\documentclass{article}\n\\begin{document}\n\\cite{a}\n\\bibliography{x}\n\\end{document}\n");
     },
     [] {
       // Two braces are open when the blank line and the next \bibitem come. The damage must stay
       // in the first entry, so the fragment is taken from the second.
       return std::string(
           "\\begin{thebibliography}{1}\n\\bibitem{a}\nA. Author, \\zzhelper{x}{\\emph{Open title.\n\n\\bibitem{b}\nB. "
           "Other.\n\\end{thebibliography}\n");
     },
     "an entry leaves a brace open", "B. Other."},
    // Five thousand: the sanitizer build on a loaded machine needs most of the limit for
    // them; the scaling itself is the benchmark's (10 000 and 100 000 entries).
    {"five_thousand_entries", [] { return BiblatexDoc("", "\\cite{k4999}"); },
     [] {
       std::string entries;
       // Each entry has its own key and family name. The citation asks for the last one, k4999,
       // which must have the number 5000.
       for (int i = 0; i < 5000; i++)
         entries += BblEntry("k" + std::to_string(i), BblName("F" + std::to_string(i), "G"), "\\field{title}{T}\n");
       return Bbl(entries);
     },
     nullptr, "BIB_k4999}5000"},
};

void PrintTo(const BblPatho& p, std::ostream* os) { *os << p.name; }

class PathologicalBbl : public ::testing::TestWithParam<BblPatho> {};

// The .bbl lies beside the document under its base name and is found without an option. Broken
// data costs at most a warning: each case expects status 0, and the RTF is checked as that of a
// complete run.
TEST_P(PathologicalBbl, EndsInTimeWithTheBibliographyWritten) {
  const BblPatho& p = GetParam();
  std::string dir = MakeTempDir("papyrine-patho-");
  WriteFile(dir + "/doc.tex", p.tex());
  WriteFile(dir + "/doc.bbl", p.bbl());
  RunResult r =
      RunProgram({PAPYRINE_BIN, "-P", std::string(FIXTURES_DIR) + "/cfgmin", "doc.tex"}, "", kSecondsPerCase, dir);
  ASSERT_FALSE(r.timed_out) << "did not finish in time";
  ASSERT_TRUE(r.exited) << "killed by signal " << r.signal << "\n" << r.err.substr(0, 2000);
  EXPECT_EQ(r.status, 0) << r.err.substr(0, 2000);
  if (p.message) {
    EXPECT_NE(r.err.find(p.message), std::string::npos) << r.err.substr(0, 2000);
  }
  std::string rtf = ReadFile(dir + "/doc.rtf");
  EXPECT_EQ(CheckRtf(rtf), "") << rtf.substr(0, 2000);
  // Prints the end of the RTF on failure, since the bibliography comes last in these documents.
  EXPECT_NE(rtf.find(p.rtf), std::string::npos) << rtf.substr(rtf.size() > 3000 ? rtf.size() - 3000 : 0);
  RemoveTree(dir);
}

INSTANTIATE_TEST_SUITE_P(Inputs, PathologicalBbl, ::testing::ValuesIn(kBblCases),
                         [](const ::testing::TestParamInfo<BblPatho>& info) { return std::string(info.param.name); });

}  // namespace
