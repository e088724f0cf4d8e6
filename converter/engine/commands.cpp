// The dispatch tables and the environment stack. Adding a command is adding a row.

#include "engine/commands.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "defs/lengths.h"
#include "driver/globals.h"
#include "driver/main.h"
#include "engine/convert.h"
#include "engine/ignore.h"
#include "input/parser.h"
#include "math/equation.h"
#include "text/fonts.h"
#include "text/funct1.h"
#include "text/preamble.h"

namespace {

const CommandArray PreambleCommands[] = {
    {"begin", CmdPreambleBeginEnd, 1},
    {"thepage", CmdThePage, 0},
    {"hyphenation", CmdHyphenation, 0},
    {"flushbottom", CmdBottom, 0},
    {"raggedbottom", CmdBottom, 0},
    {"verbositylevel", CmdVerbosityLevel, 0},
    {"nobreakspace", CmdNonBreakSpace, 0},
    {"hoffset", CmdSetTexLength, 1},
    {"voffset", CmdSetTexLength, 2},
    {"parindent", CmdSetTexLength, 3},
    {"parskip", CmdSetTexLength, 4},
    {"baselineskip", CmdSetTexLength, 5},
    {"topmargin", CmdSetTexLength, 6},
    {"textheight", CmdSetTexLength, 7},
    {"headheight", CmdSetTexLength, 8},
    {"headsep", CmdSetTexLength, 9},
    {"textwidth", CmdSetTexLength, 10},
    {"oddsidemargin", CmdSetTexLength, 11},
    {"evensidemargin", CmdSetTexLength, 12},
    {"renewtheorem", CmdIgnoreParameter, 12},
    {"pagestyle", CmdIgnoreParameter, 1},
    {"thispagestyle", CmdIgnoreParameter, 1},
    {"pagenumbering", CmdIgnoreParameter, 1},
    {"markboth", CmdIgnoreParameter, 2},
    {"markright", CmdIgnoreParameter, 1},
    {"makeindex", CmdIgnoreParameter, 0},
    {"makeglossary", CmdIgnoreParameter, 0},
    {"listoffiles", CmdIgnoreParameter, 0},
    {"nofiles", CmdIgnoreParameter, 0},
    {"makelabels", CmdIgnoreParameter, 0},
    {"", nullptr, 0},
};

const CommandArray commands[] = {
    {"begin", CmdBeginEnd, 1},
    {"end", CmdBeginEnd, 2},

    {"rmfamily", CmdFontFamily, 1},
    {"rm", CmdFontFamily, 2},
    {"mathrm", CmdFontFamily, 3},
    {"textrm", CmdFontFamily, 3},
    {"sffamily", CmdFontFamily, 5},
    {"sf", CmdFontFamily, 6},
    {"mathsf", CmdFontFamily, 7},
    {"textsf", CmdFontFamily, 7},
    {"ttfamily", CmdFontFamily, 9},
    {"tt", CmdFontFamily, 10},
    {"mathtt", CmdFontFamily, 11},
    {"texttt", CmdFontFamily, 11},
    {"cal", CmdFontFamily, 14},
    {"mathcal", CmdFontFamily, 15},
    {"bfseries", CmdFontSeries, 5},
    {"bf", CmdFontSeries, 6},
    {"textbf", CmdFontSeries, 7},
    {"mathbf", CmdFontSeries, 7},
    {"mdseries", CmdFontSeries, 1},
    {"textmd", CmdFontSeries, 3},
    {"mathmd", CmdFontSeries, 3},
    {"itshape", CmdFontShape, 5},
    {"it", CmdFontShape, 6},
    {"mit", CmdFontShape, 6},
    {"textit", CmdFontShape, 7},
    {"mathit", CmdFontShape, 7},
    {"upshape", CmdFontShape, 13},
    {"textup", CmdFontShape, 15},
    {"mathup", CmdFontShape, 15},
    {"scfamily", CmdFontShape, 9},
    {"scshape", CmdFontShape, 9},
    {"sc", CmdFontShape, 10},
    {"textsc", CmdFontShape, 11},
    {"mathsc", CmdFontShape, 11},
    {"slshape", CmdFontShape, 1},
    {"sl", CmdFontShape, 2},
    {"textsl", CmdFontShape, 3},
    {"mathsl", CmdFontShape, 3},
    {"tiny", CmdFontSize, 10},
    {"ssmall", CmdFontSize, 12},
    {"scriptsize", CmdFontSize, 14},
    {"footnotesize", CmdFontSize, 16},
    {"small", CmdFontSize, 18},
    {"normalsize", CmdFontSize, 20},
    {"large", CmdFontSize, 24},
    {"Large", CmdFontSize, 28},
    {"LARGE", CmdFontSize, 34},
    {"huge", CmdFontSize, 40},
    {"Huge", CmdFontSize, 50},
    {"HUGE", CmdFontSize, 60},
    {"em", CmdEmphasize, 2},
    {"emph", CmdEmphasize, 3},
    {"underline", CmdUnderline, 0},
    {"textnormal", CmdTextNormal, 3},
    {"normalfont", CmdTextNormal, 3},
    {"mathnormal", CmdTextNormal, 4},

    {"today", CmdToday, 0},
    {"centerline", CmdAlign, 4},
    {"vcenter", CmdAlign, 5},
    {"ldots", CmdLdots, 0},
    {"par", CmdEndParagraph, 0},
    {"noindent", CmdIndent, 1},
    {"indent", CmdIndent, 3},
    {"appendix", CmdIgnore, 0},
    {"protect", CmdIgnore, 0},
    {"frenchspacing", CmdIgnore, 0},
    {"nonfrenchspacing", CmdIgnore, 0},
    {"samepage", CmdIgnore, 0},
    {"clearpage", CmdNewPage, 1},
    {"cleardoublepage", CmdNewPage, 1},
    {"newpage", CmdNewPage, 2},
    {"pagebreak", CmdNewPage, 1},
    {"onecolumn", CmdColumn, 1},
    {"twocolumn", CmdColumn, 2},
    {"quad", CmdQuad, 1},
    {"qquad", CmdQuad, 2},
    {"vspace", CmdVspace, 0},
    {"vspace*", CmdVspace, 0},
    {"vskip", CmdVspace, -1},
    {"smallskip", CmdVspace, 1},
    {"medskip", CmdVspace, 2},
    {"bigskip", CmdVspace, 3},
    {"nobreakspace", CmdNonBreakSpace, 0},

    {"textsuperscript", CmdSuperscript, 0},
    {"nonumber", CmdNonumber, 15},

    {"include", CmdIgnoreParameter, 1},
    {"input", CmdIgnoreParameter, 1},
    {"footnotemark", CmdIgnoreParameter, 10},
    {"newsavebox", CmdIgnoreParameter, 1},
    {"usebox", CmdIgnoreParameter, 1},
    {"fbox", CmdIgnoreParameter, 1},
    {"hspace", CmdIgnoreParameter, 1},
    {"hspace*", CmdIgnoreParameter, 1},
    {"addvspace", CmdIgnoreParameter, 1},
    {"addcontentsline", CmdIgnoreParameter, 3},
    {"addcontents", CmdIgnoreParameter, 2},
    {"numberline", CmdIgnoreParameter, 2},
    {"stretch", CmdIgnoreParameter, 1},
    {"typeaout", CmdIgnoreParameter, 1},
    {"indexentry", CmdIgnoreParameter, 2},
    {"glossary", CmdIgnoreParameter, 1},
    {"glossaryentry", CmdIgnoreParameter, 2},
    {"typeout", CmdIgnoreParameter, 1},
    {"Typein", CmdIgnoreParameter, 11},
    {"includeonly", CmdIgnoreParameter, 1},
    {"stepcounter", CmdIgnoreParameter, 1},
    {"refstepcounter", CmdIgnoreParameter, 1},
    {"fnsymbol", CmdIgnoreParameter, 1},
    {"Alph", CmdIgnoreParameter, 1},
    {"alph", CmdIgnoreParameter, 1},
    {"Roman", CmdIgnoreParameter, 1},
    {"roman", CmdIgnoreParameter, 1},
    {"arabic", CmdIgnoreParameter, 1},
    {"makebox", CmdIgnoreParameter, 21},
    {"framebox", CmdIgnoreParameter, 21},
    {"sbox", CmdIgnoreParameter, 2},
    {"savebox", CmdIgnoreParameter, 22},
    {"parbox", CmdIgnoreParameter, 12},
    {"rule", CmdIgnoreParameter, 12},
    {"raisebox", CmdIgnoreParameter, 22},
    {"newfont", CmdIgnoreParameter, 2},
    {"settowidth", CmdIgnoreParameter, 2},
    {"nopagebreak", CmdIgnoreParameter, 10},
    {"linebreak", CmdIgnoreParameter, 10},
    {"nolinebreak", CmdIgnoreParameter, 10},
    {"typein", CmdIgnoreParameter, 11},
    {"marginpar", CmdIgnoreParameter, 11},
    {"bibliographystyle", CmdIgnoreParameter, 1},
    {"", nullptr, 0},
};

const CommandArray params[] = {
    {"document", Environment, 2},
    {"center", CmdAlign, 1},
    {"flushright", CmdAlign, 2},
    {"flushleft", CmdAlign, 3},
    {"latexonly", CmdIgnore, 0},
    {"eqnarray", CmdEquation, 8},
    {"eqnarray*", CmdEquation, 9},
    {"equation", CmdEquation, 10},
    {"equation*", CmdEquation, 11},
    {"math", CmdEquation, 12},
    {"displaymath", CmdEquation, 13},
    {"em", CmdEmphasize, 4},
    {"rmfamily", CmdFontFamily, 4},
    {"sffamily", CmdFontFamily, 8},
    {"ttfamily", CmdFontFamily, 12},
    {"sf", CmdFontFamily, 17},
    {"tt", CmdFontFamily, 18},
    {"rm", CmdFontFamily, 19},
    {"bfseries", CmdFontSeries, 8},
    {"mdseries", CmdFontSeries, 4},
    {"bf", CmdFontSeries, 9},
    {"itshape", CmdFontShape, 8},
    {"scshape", CmdFontShape, 12},
    {"slshape", CmdFontShape, 4},
    {"it", CmdFontShape, 18},
    {"sc", CmdFontShape, 19},
    {"sl", CmdFontShape, 17},
    {"", nullptr, 0},
};

const CommandArray GermanModeCommands[] = {
    {"ck", GermanPrint, 1},
    {"glqq", GermanPrint, 2},
    {"glq", GermanPrint, 3},
    {"grq", GermanPrint, 4},
    {"grqq", GermanPrint, 5},
    {"", nullptr, 0},
};
const CommandArray FrenchModeCommands[] = {
    {"", nullptr, 0},
};
const CommandArray RussianModeCommands[] = {
    {"", nullptr, 0},
};

struct TableInfo {
  int code;
  const CommandArray* table;
  const char* name;
};

const TableInfo kTables[] = {
    {PREAMBLE_MODE, PreambleCommands, "preamble"},
    {DOCUMENT_MODE, commands, "document"},
    {IGNORE_MODE, commands, "*papyrine ignored*"},
    {GERMAN_MODE, GermanModeCommands, "german"},
    {FRENCH_MODE, FrenchModeCommands, "french"},
    {RUSSIAN_MODE, RussianModeCommands, "russian"},
};

// Unbalanced \end commands can pop more than was pushed; the stack then stays empty
// and the push of runaway environments stops at this bound.
constexpr int kMaxEnvironments = 100;
std::vector<const CommandArray*> Environments;

// The first row of each name, per table: a command is looked up once per table
// instead of being compared with every row.
int FindRow(const CommandArray* table, const std::string& name) {
  static std::unordered_map<const CommandArray*, std::unordered_map<std::string_view, int>> index;
  auto it = index.find(table);
  if (it == index.end()) {
    std::unordered_map<std::string_view, int> rows;
    for (int j = 0; table[j].cpCommand[0] != '\0'; j++) rows.emplace(table[j].cpCommand, j);
    it = index.emplace(table, std::move(rows)).first;
  }
  auto row = it->second.find(name);
  return row == it->second.end() ? -1 : row->second;
}

}  // namespace

int EnvironmentDepth() { return static_cast<int>(Environments.size()); }
void ResetEnvironments() { Environments.clear(); }

int CallCommandFunc(const std::string& name) {
  if (g_verbosity_level >= 5) diagnostics(5, "CallCommandFunc <%s>, iEnvCount = %d", name.c_str(), EnvironmentDepth());
  for (int i = EnvironmentDepth() - 1; i >= 0; i--) {
    const CommandArray* table = Environments[i];
    int j = FindRow(table, name);
    if (j < 0) continue;
    if (!table[j].func) return 0;
    if (table[j].func == CmdIgnoreParameter) diagnostics(1, "Command \\%s ignored", name.c_str());
    if (g_verbosity_level >= 5) diagnostics(5, "CallCommandFunc Found %s iEnvCount=%d number=%d", name.c_str(), i, j);
    table[j].func(table[j].param);
    return 1;
  }
  return 0;
}

int CallParamFunc(const std::string& name, int add) {
  int j = FindRow(params, name);
  if (j >= 0) {
    params[j].func(params[j].param | add);
    return 1;
  }
  if (add == ON) {
    Ignore_Environment(name);
    diagnostics(1, "Environment <%s> ignored.  Not defined in commands", name.c_str());
  }
  return 0;
}

void PushEnvironment(int code) {
  const TableInfo* info = nullptr;
  for (const TableInfo& t : kTables)
    if (t.code == code) info = &t;
  if (!info) diagnostics(0, "assertion failed at function PushEnvironment");
  if (EnvironmentDepth() >= kMaxEnvironments) diagnostics(0, "More than %d environments open", kMaxEnvironments);
  Environments.push_back(info->table);
  diagnostics(3, "Entered %s environment, iEnvCount now = %d", info->name, EnvironmentDepth());
}

void PopEnvironment() {
  if (!Environments.empty()) Environments.pop_back();
  diagnostics(3, "Exited environment, iEnvCount now = %d", EnvironmentDepth());
}
