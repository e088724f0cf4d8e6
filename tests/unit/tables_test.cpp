/*
 * Checks how table source is taken apart, from the column format through rows to single cells, and
 * how an environment's body is read up to its matching end. Parsed formats and rows are first
 * written as short strings by two helpers, so one table of cases can compare every field at once.
 * Cases that need the reader or the document's lengths build a new RtfCapture each, so nothing
 * defined or left unread by one case reaches the next.
 */
#include "text/tables.h"

#include <gtest/gtest.h>

#include "input/parser.h"
#include "test_env.h"

namespace {

// The alignment letters, with the rules written the way the format writes them.
std::string Describe(const TableFormat& f) {
  // Widths appear in twips and a vertical alignment appears when it is not 't'. For example,
  // m{2cm} reads l{1134}^c, as 2 / 2.54 * 1440 rounds to 1134.
  std::string out(static_cast<size_t>(f.rules_before), '|');
  for (const TableColumn& c : f.columns) {
    out.push_back(c.align);
    if (c.x) out += "X";
    if (c.width > 0) out += "{" + std::to_string(c.width) + "}";
    if (c.valign != 't') out += std::string("^") + c.valign;
    if (!c.before.empty()) out += "<" + c.before + ">";
    if (!c.after.empty()) out += "[" + c.after + "]";
    out.append(static_cast<size_t>(c.rules_after), '|');
  }
  return out;
}

TEST(ColumnFormat, LettersRulesWidthsAndPrefixes) {
  struct {
    const char* format;
    const char* described;
  } cases[] = {
      {"lcr", "lcr"},
      {"|l|c||r|", "|l|c||r|"},
      {"", ""},
      {" l c ", "lc"},
      {"*{3}{c}", "ccc"},
      {"|*{2}{l|}r", "|l|l|r"},
      {"*{2}{*{2}{c}l}", "cclccl"},
      {"*{0}{c}l", "l"},
      {"*{-4}{c}l", "l"},
      {"p{1in}", "l{1440}"},
      {"m{2cm}b{1cm}", "l{1134}^cl{567}^b"},
      {"p{0.5\\textwidth}", "l{3450}"},
      {"p{\\linewidth}", "l{6900}"},
      {"p{3em}p{.5in}", "l{600}l{720}"},
      {"lX|X", "llX|lX"},
      {"S[table-format=2.1]c", "rc"},
      {"D{.}{.}{2}l", "rl"},
      {"@{}l@{}", "l"},
      {"l!{\\vrule width 2pt}r", "lr"},
      {">{\\bfseries}l<{\\ast}", "l<\\bfseries>[\\ast]"},
      {">{\\centering\\arraybackslash}p{1in}", "c{1440}"},
      {">{\\raggedleft}p{1in}r", "r{1440}r"},
      {"{l}c", "c"},
  };
  // The relative widths depend on the lengths RtfCapture sets up: \linewidth is 6900 twips, so
  // 0.5\textwidth gives 3450, and 3em at ten points gives 600.
  for (const auto& c : cases) {
    RtfCapture env;
    EXPECT_EQ(Describe(ParseColumnFormat(c.format)), c.described) << c.format;
  }
}

TEST(ColumnFormat, HugeRepeatCountStopsAtTheColumnLimit) {
  RtfCapture env;
  TableFormat f = ParseColumnFormat("*{1000000000}{c}");
  // The bounds are loose on purpose: the count must be cut far below the billion asked for, yet a
  // wide table must still fit.
  EXPECT_GE(f.columns.size(), 10000u);
  EXPECT_LE(f.columns.size(), 100000u);
}

TEST(ColumnFormat, UserColumnTypesExpandAndStopWhenSelfReferencing) {
  RtfCapture env;
  // The source starts after the first command's name, because CmdNewColumnType reads its arguments
  // from the current source.
  PushSource(std::nullopt, std::string_view("{C}[1]{>{\\centering}p{#1}}\\newcolumntype{Z}{lZ}"));
  CmdNewColumnType(0);
  // Parsed while the second definition is still waiting in the source, so the parser must not read
  // from there. The argument 1in replaces #1, and \centering turns the p column into c.
  EXPECT_EQ(Describe(ParseColumnFormat("C{1in}l")), "c{1440}l");
  // Consumes the \newcolumntype name, which leaves {Z}{lZ} for the handler.
  getSimpleCommand();
  CmdNewColumnType(0);
  PopSource();
  TableFormat z = ParseColumnFormat("Z");
  // Each expansion of Z yields one l and another Z, so the column count shows how often it was
  // expanded before stopping.
  EXPECT_GE(z.columns.size(), 2u);
  EXPECT_LE(z.columns.size(), 30u);
}

// Writes each row's text in brackets, then a mark for what ended it, then any extra height in
// twips. A dot means the body simply ran out, and [2pt] after a break shows as (40).
std::string ShowRows(const std::vector<RawRow>& rows) {
  std::string out;
  for (const RawRow& r : rows) {
    out += "[" + r.text + "]";
    switch (r.end) {
      case RowEnd::None: out += "."; break;
      case RowEnd::Break: out += "\\\\"; break;
      case RowEnd::FirstHead: out += "FH"; break;
      case RowEnd::Head: out += "H"; break;
      case RowEnd::Foot: out += "F"; break;
      case RowEnd::LastFoot: out += "LF"; break;
      case RowEnd::Kill: out += "K"; break;
    }
    if (r.height) out += "(" + std::to_string(r.height) + ")";
  }
  return out;
}

TEST(RowSplitter, RowsEndAtLineBreaksOutsideGroups) {
  // The flag selects tabbing rules: \kill ends a row there, while \endhead stays plain text. A
  // killed row keeps \kill in its text, whereas a line break is cut off. An unclosed [2pt is
  // dropped without making a row.
  struct {
    const char* body;
    bool tabbing;
    const char* rows;
  } cases[] = {
      {"a & b \\\\ c & d \\\\", false, "[a & b ]\\\\[c & d ]\\\\"},
      {"a \\\\ b", false, "[a ]\\\\[b]."},
      {"a \\\\[2pt] b", false, "[a ]\\\\(40)[b]."},
      {"a \\\\*[1pt]\n b", false, "[a ]\\\\(20)[b]."},
      {"a \\\\[2pt", false, "[a ]\\\\"},
      {"{a \\\\ b} \\\\ c", false, "[{a \\\\ b} ]\\\\[c]."},
      {"\\begin{x}a\\\\b\\end{x} \\\\ c", false, "[\\begin{x}a\\\\b\\end{x} ]\\\\[c]."},
      {"\\verb|\\\\| \\\\ c", false, "[\\verb|\\\\| ]\\\\[c]."},
      {"a\\tabularnewline b", false, "[a]\\\\[b]."},
      {"H \\\\ \\endhead b", false, "[H ]\\\\[]H[b]."},
      {"c \\endfirsthead x \\endfoot y \\endlastfoot z", false, "[c ]FH[x ]F[y ]LF[z]."},
      {"x \\= y \\kill\n a \\> b \\\\ c", true, "[x \\= y \\kill]K[a \\> b ]\\\\[c]."},
      {"x \\killer \\\\", true, "[x \\killer ]\\\\"},
      {"a \\endhead b", true, "[a \\endhead b]."},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    RtfCapture env;
    EXPECT_EQ(ShowRows(SplitTableRows(c.body, c.tabbing)), c.rows) << c.body;
  }
}

TEST(CellSplitter, CellsEndAtUnescapedAmpersands) {
  struct {
    const char* row;
    std::vector<std::string> cells;
  } cases[] = {
      {"a & b", {"a ", " b"}},
      {"a \\& b & c", {"a \\& b ", " c"}},
      {"{a & b} & c", {"{a & b} ", " c"}},
      {"\\verb|&| & c", {"\\verb|&| ", " c"}},
      {"\\begin{tabular}{cc}x&y\\end{tabular}&z", {"\\begin{tabular}{cc}x&y\\end{tabular}", "z"}},
      {"&", {"", ""}},
      {"", {""}},
      {"a\\\\&b", {"a\\\\", "b"}},
  };
  // Blanks around a cell are kept, and n separators give n + 1 cells, so an empty row still has
  // one empty cell. A double backslash is taken as a pair, which leaves the ampersand after it
  // unescaped.
  for (const auto& c : cases) EXPECT_EQ(SplitTableCells(c.row), c.cells) << c.row;
}

TEST(EnvironmentBody, NestedEnvironmentsOfTheSameNameAreKept) {
  struct {
    const char* input;
    const char* body;
    const char* rest;
  } cases[] = {
      {"a\\end{tabular}b", "a", "b"},
      {"a\\begin{tabular}{c}x\\end{tabular}b\\end{tabular}c", "a\\begin{tabular}{c}x\\end{tabular}b", "c"},
      {"a\\end{tabular*}b\\end{tabular}c", "a\\end{tabular*}b", "c"},
      {"a%\\end{tabular}\n\\end{tabular}c", "a", "c"},
      {"never closed", "never closed", ""},
      {"open\\end{document}after", "open", "\\end{document}after"},
  };
  for (const auto& c : cases) {
    RtfCapture env;
    PushSource(std::nullopt, std::string_view(c.input));
    // A commented-out end does not count, and tabular* is a different name from tabular. Without a
    // matching end the body stops before \end{document}, which stays in the source.
    EXPECT_EQ(ReadEnvironmentBody("tabular", false), c.body) << c.input;
    std::string rest;
    // Draining the source shows exactly where reading stopped; getRawTexChar returns 0 at its end.
    for (char ch; (ch = getRawTexChar()) != 0;) rest.push_back(ch);
    EXPECT_EQ(rest, c.rest) << c.input;
    PopSource();
  }
}

}  // namespace
