// The dispatch tables and the environment stack. Adding a command is adding a row.

#include "engine/commands.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/globals.h"
#include "base/output.h"
#include "base/util.h"
#include "defs/counters.h"
#include "defs/definitions.h"
#include "defs/lengths.h"
#include "defs/user_environments.h"
#include "engine/convert.h"
#include "engine/environments.h"
#include "engine/ignore.h"
#include "graphics/graphics.h"
#include "input/parser.h"
#include "math/equation.h"
#include "math/fields.h"
#include "refs/biblio.h"
#include "refs/notes.h"
#include "refs/xref.h"
#include "text/boxes.h"
#include "text/chars.h"
#include "text/figures.h"
#include "text/fonts.h"
#include "text/letterformat.h"
#include "text/lists.h"
#include "text/paragraphs.h"
#include "text/preamble.h"
#include "text/sections.h"
#include "text/tabbing.h"
#include "text/tables.h"
#include "text/verbatim.h"

namespace {

// The front-matter details of today's classes, read in the preamble and in the body
// alike. Letters declare the sender once, in the preamble or between letters; in the
// other classes the address is the author's affiliation.
// clang-format off
#define FRONT_MATTER_DETAILS \
    {"address", CmdAuthorDetail, 0}, \
    {"affiliation", CmdAuthorDetail, 1}, \
    {"affil", CmdAuthorDetail, 1}, \
    {"institute", CmdAuthorDetail, 1}, \
    {"curraddr", CmdAuthorDetail, 7}, \
    {"email", CmdAuthorDetail, 5}, \
    {"urladdr", CmdAuthorDetail, 6}, \
    {"keywords", CmdAuthorDetail, 8}, \
    {"subjclass", CmdAuthorDetail, 9}, \
    {"orcid", CmdAuthorDetail, 2}, \
    {"IEEEauthorblockN", CmdAuthorDetail, 3}, \
    {"IEEEauthorblockA", CmdAuthorDetail, 4}, \
    {"titlerunning", CmdAuthorDetail, 2}, \
    {"authorrunning", CmdAuthorDetail, 2}, \
    {"preprint", CmdAuthorDetail, 2}, \
    {"ccsdesc", CmdAuthorDetail, 2}, \
    {"journal", CmdAuthorDetail, 2}, \
    {"inst", CmdAuthorDetail, 10}, \
    {"pacs", CmdAuthorDetail, 11}, \
    {"institution", CmdAuthorDetail, 12}, \
    {"department", CmdAuthorDetail, 13}, \
    {"streetaddress", CmdAuthorDetail, 13}, \
    {"city", CmdAuthorDetail, 13}, \
    {"state", CmdAuthorDetail, 13}, \
    {"postcode", CmdAuthorDetail, 13}, \
    {"country", CmdAuthorDetail, 13}, \
    {"tnotetext", CmdAuthorDetail, 14}, \
    {"cortext", CmdAuthorDetail, 14}, \
    {"fntext", CmdAuthorDetail, 14}, \
    {"tnoteref", CmdAuthorDetail, 15}, \
    {"corref", CmdAuthorDetail, 15}, \
    {"fnref", CmdAuthorDetail, 15}, \
    {"ead", CmdAuthorDetail, 16}, \
    {"IEEEpeerreviewmaketitle", CmdIgnore, 0},
// clang-format on

const CommandArray PreambleCommands[] = {
    {"documentclass", CmdDocumentStyle, 0},
    {"documentstyle", CmdDocumentStyle, 0},
    {"usepackage", CmdUsepackage, 0},
    {"MakeShortVerb", CmdShortVerb, 1},
    {"MakeShortVerb*", CmdShortVerb, 1},
    {"DefineShortVerb", CmdShortVerb, 1},
    {"DeleteShortVerb", CmdShortVerb, 0},
    {"UndefineShortVerb", CmdShortVerb, 0},
    {"begin", CmdPreambleBeginEnd, 1},
    {"title", CmdTitle, 1},
    {"author", CmdTitle, 2},
    {"date", CmdTitle, 3},
    {"hypersetup", CmdHypersetup, 0},
    {"geometry", CmdGeometry, 0},
    {"cfoot", CmdHeadFoot, 1},
    {"lfoot", CmdHeadFoot, 2},
    {"rfoot", CmdHeadFoot, 3},
    {"lhead", CmdHeadFoot, 4},
    {"chead", CmdHeadFoot, 5},
    {"rhead", CmdHeadFoot, 6},
    {"fancyhead", CmdHeadFoot, 7},
    {"fancyfoot", CmdHeadFoot, 8},
    {"fancyhf", CmdHeadFoot, 9},
    {"thepage", CmdThePage, 0},
    // The running heads are written at \begin{document}, with these commands.
    {"leftmark", CmdMark, 1},
    {"rightmark", CmdMark, 2},
    {"hyphenation", CmdHyphenation, 0},
    {"flushbottom", CmdBottom, 0},
    {"raggedbottom", CmdBottom, 0},
    {"verbositylevel", CmdVerbosityLevel, 0},
    {"nobreakspace", CmdNonBreakSpace, 0},
    {"newlength", CmdLength, 1},
    {"setlength", CmdLength, 2},
    {"addtolength", CmdLength, 3},
    {"newcounter", CmdCounter, 1},
    {"setcounter", CmdCounter, 2},
    {"addtocounter", CmdCounter, 3},
    {"newcommand", CmdNewDef, DEF_NEWCOMMAND},
    {"renewcommand", CmdNewDef, DEF_RENEWCOMMAND},
    {"def", CmdNewDef, DEF_DEF},
    {"newcommand*", CmdNewDef, DEF_NEWCOMMAND},
    {"renewcommand*", CmdNewDef, DEF_RENEWCOMMAND},
    {"providecommand", CmdNewDef, DEF_PROVIDECOMMAND},
    {"providecommand*", CmdNewDef, DEF_PROVIDECOMMAND},
    {"DeclareMathOperator", CmdNewDef, DEF_MATHOPERATOR},
    {"DeclareMathOperator*", CmdNewDef, DEF_MATHOPERATOR_LIMITS},
    {"let", CmdIgnoreLet, 0},
    {"chardef", CmdChardef, 0},
    {"newenvironment", CmdNewEnvironment, 1},
    {"renewenvironment", CmdNewEnvironment, 2},
    {"newenvironment*", CmdNewEnvironment, 1},
    {"renewenvironment*", CmdNewEnvironment, 2},
    {"NewDocumentCommand", CmdNewDocumentCommand, DEF_NEWCOMMAND},
    {"ProvideDocumentCommand", CmdNewDocumentCommand, DEF_NEWCOMMAND},
    {"RenewDocumentCommand", CmdNewDocumentCommand, DEF_RENEWCOMMAND},
    {"DeclareDocumentCommand", CmdNewDocumentCommand, DEF_DEF},
    {"NewDocumentEnvironment", CmdNewDocumentEnvironment, 1},
    {"RenewDocumentEnvironment", CmdNewDocumentEnvironment, 2},
    {"DeclareDocumentEnvironment", CmdNewDocumentEnvironment, 2},
    {"newtheorem", CmdNewTheorem, 0},
    // Primitives that preambles use to define commands, as in the body.
    {"let", CmdIgnoreLet, 0},
    {"newcount", CmdIgnoreDef, 1},
    {"newtheorem*", CmdNewTheorem, 1},
    {"theoremstyle", CmdTheoremStyle, 0},
    {"include", CmdInclude, 0},
    {"input", CmdInclude, 0},
    {"graphicspath", CmdGraphicsPath, 0},
    {"DeclareGraphicsExtensions", CmdGraphicsExtensions, 0},
    {"htmladdnormallink", CmdHtml, 8},
    {"htmlref", CmdHtml, 9},
    {"footnotetext", CmdFootNote, 2},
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
    {"pagestyle", CmdPageStyle, 0},
    {"thispagestyle", CmdIgnoreParameter, 1},
    {"pagenumbering", CmdIgnoreParameter, 1},
    {"markboth", CmdMarkBoth, 1},
    {"markright", CmdMarkBoth, 2},
    {"makeindex", CmdIgnoreParameter, 0},
    {"makeglossary", CmdIgnoreParameter, 0},
    {"listoffiles", CmdIgnoreParameter, 0},
    {"nofiles", CmdIgnoreParameter, 0},
    {"makelabels", CmdIgnoreParameter, 0},
    {"hline", CmdHline, 0},
    {"cline", CmdHline, 1},
    {"hhline", CmdHline, 1},
    {"toprule", CmdHline, 2},
    {"midrule", CmdHline, 2},
    {"bottomrule", CmdHline, 2},
    {"cmidrule", CmdHline, 3},
    {"addlinespace", CmdHline, 4},
    {"specialrule", CmdHline, 5},
    {"morecmidrules", CmdHline, 6},
    {"endfirsthead", CmdHline, 6},
    {"endhead", CmdHline, 6},
    {"endfoot", CmdHline, 6},
    {"endlastfoot", CmdHline, 6},
    {"newcolumntype", CmdNewColumnType, 0},
    {"signature", CmdSignature, 0},
    FRONT_MATTER_DETAILS

    {"location", CmdLetterDetail, 1},
    {"telephone", CmdLetterDetail, 2},
    {"name", CmdLetterDetail, 3},
    {"setkomavar", CmdKomaVar, 0},
    {"setkomavar*", CmdKomaVar, 1},
    {"setkomafont", CmdKomaVar, 3},
    {"addtokomafont", CmdKomaVar, 3},
    {"", nullptr, 0},
};

const CommandArray commands[] = {
    {"begin", CmdBeginEnd, 1},
    {"end", CmdBeginEnd, 2},

    {"rmfamily", CmdFontFamily, 1},
    {"rm", CmdFontFamily, 2},
    {"textrm", CmdFontFamily, 3},
    {"sffamily", CmdFontFamily, 5},
    {"sf", CmdFontFamily, 6},
    {"textsf", CmdFontFamily, 7},
    {"ttfamily", CmdFontFamily, 9},
    {"tt", CmdFontFamily, 10},
    {"texttt", CmdFontFamily, 11},
    {"cal", CmdFontFamily, 14},
    {"bfseries", CmdFontSeries, 5},
    {"bf", CmdFontSeries, 6},
    {"textbf", CmdFontSeries, 7},
    {"mdseries", CmdFontSeries, 1},
    {"textmd", CmdFontSeries, 3},
    {"mathmd", CmdFontSeries, 3},
    {"itshape", CmdFontShape, 5},
    {"it", CmdFontShape, 6},
    {"mit", CmdFontShape, 6},
    {"textit", CmdFontShape, 7},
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
    {"normalfont", CmdTextNormal, 5},
    {"mathnormal", CmdTextNormal, 4},

    {"LaTeX", CmdLogo, 2},
    {"LaTeXe", CmdLogo, 5},
    {"TeX", CmdLogo, 1},
    {"SLiTeX", CmdLogo, 3},
    {"BibTeX", CmdLogo, 4},
    {"AmSTeX", CmdLogo, 6},
    {"AmSLaTeX", CmdLogo, 7},
    {"hat", CmdHatChar, 0},
    {"check", CmdHacekChar, 0},
    {"v", CmdHacekChar, 0},
    {"breve", CmdBreveChar, 0},
    {"u", CmdBreveChar, 0},
    {"acute", CmdRApostrophChar, 0},
    {"grave", CmdLApostrophChar, 0},
    {"tilde", CmdTildeChar, 0},
    {"bar", CmdMacronChar, 0},
    {"vec", CmdVecChar, 0},
    {"dot", CmdDotChar, 0},
    {"ddot", CmdUmlauteChar, 0},
    {"d", CmdUnderdotChar, 0},
    {"r", CmdOaccentChar, 0},
    {"b", CmdUnderbarChar, 0},
    {"c", CmdCedillaChar, 0},
    {"H", CmdDoubleAcuteChar, 0},
    {"k", CmdOgonekChar, 0},
    {"i", CmdDotlessChar, 0},
    {"j", CmdDotlessChar, 1},
    {"char", CmdChar, 0},

    {"today", CmdToday, 0},
    {"leftmark", CmdMark, 1},
    {"rightmark", CmdMark, 2},
    {"centerline", CmdAlign, 4},
    {"vcenter", CmdAlign, 5},
    {"ldots", CmdLdots, 0},
    {"par", CmdEndParagraph, 0},
    {"noindent", CmdIndent, 1},
    {"indent", CmdIndent, 3},
    {"appendix", CmdAppendix, 0},
    {"tableofcontents", CmdTableOfContents, 0},
    {"listoffigures", CmdTableOfContents, 1},
    {"listoftables", CmdTableOfContents, 2},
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

    {"part", CmdSection, 1},
    {"part*", CmdSection, 11},
    {"chapter", CmdSection, 2},
    {"chapter*", CmdSection, 12},
    {"section", CmdSection, 3},
    {"section*", CmdSection, 13},
    {"subsection", CmdSection, 4},
    {"subsection*", CmdSection, 14},
    {"subsubsection", CmdSection, 5},
    {"subsubsection*", CmdSection, 15},
    {"paragraph", CmdSection, 6},
    {"paragraph*", CmdSection, 16},
    {"subparagraph", CmdSection, 7},
    {"subparagraph*", CmdSection, 17},
    {"caption", CmdCaption, 0},
    {"moveleft", CmdLength, 0},
    {"moveright", CmdLength, 0},
    {"hsize", CmdLength, 0},
    {"letterspace", CmdLength, 0},
    {"value", CmdCounter, 4},

    {"mbox", CmdBox, 0},
    {"hbox", CmdBox, 0},
    {"vbox", CmdBox, 0},
    {"verb", CmdVerb, 1},
    {"verb*", CmdVerb, 2},
    {"lstinline", CmdVerb, 4},
    {"Verb", CmdVerb, 5},
    {"Verb*", CmdVerb, 6},
    {"mintinline", CmdVerb, 7},
    {"url", CmdHyperref, 2},  // read as the verbatim command reads it, written as a live link
    {"detokenize", CmdDetokenize, 0},
    {"newcount", CmdIgnoreDef, 1},
    {"output", CmdIgnoreDef, 0},
    {"let", CmdIgnoreLet, 0},
    {"csname", CmdCsname, 0},

    {"maketitle", CmdMakeTitle, 0},
    FRONT_MATTER_DETAILS

    {"baselineskip", Cmd_OptParam_Without_braces, 0},
    {"lineskip", Cmd_OptParam_Without_braces, 0},
    {"vsize", Cmd_OptParam_Without_braces, 0},
    {"setbox", Cmd_OptParam_Without_braces, 0},

    {"includegraphics", CmdGraphics, 0},
    {"includegraphics*", CmdGraphics, 0},
    {"epsffile", CmdGraphics, 1},
    {"epsfbox", CmdGraphics, 1},
    {"psfig", CmdGraphics, 2},
    {"epsfig", CmdGraphics, 2},
    {"graphicspath", CmdGraphicsPath, 0},
    {"DeclareGraphicsExtensions", CmdGraphicsExtensions, 0},
    {"subfloat", CmdSubfloat, 0},
    {"subfigure", CmdSubfloat, 0},

    {"textsuperscript", CmdSuperscript, 0},
    {"nonumber", CmdNonumber, 15},
    {"notag", CmdNonumber, 15},
    {"tag", CmdTag, 0},
    {"tag*", CmdTag, 1},

    {"frac", CmdFraction, 0},
    {"dfrac", CmdFraction, 0},
    {"Frac", CmdFraction, 0},
    {"tfrac", CmdFraction, 0},
    {"cfrac", CmdFraction, 0},
    {"binom", CmdBinomial, 0},
    {"dbinom", CmdBinomial, 0},
    {"tbinom", CmdBinomial, 0},
    {"sqrt", CmdRoot, 0},
    {"lim", CmdLim, 0},
    {"limsup", CmdLim, 1},
    {"liminf", CmdLim, 2},
    {"int", CmdIntegral, 0},
    {"sum", CmdIntegral, 1},
    {"prod", CmdIntegral, 2},
    {"iint", CmdIntegral, 3},
    {"iiint", CmdIntegral, 4},
    {"left", CmdLeftRight, 0},
    {"right", CmdLeftRight, 1},
    {"stackrel", CmdStackrel, 0},
    {"overset", CmdStackrel, 0},
    {"underset", CmdStackrel, 1},
    {"overline", CmdOverUnder, 1},
    {"overbrace", CmdOverUnder, 2},
    {"underbrace", CmdOverUnder, 3},
    {"widehat", CmdHatChar, 0},
    {"widetilde", CmdTildeChar, 0},
    {"mathrm", CmdMathFont, 1},
    {"mathsf", CmdMathFont, 2},
    {"mathtt", CmdMathFont, 3},
    {"mathbf", CmdMathFont, 4},
    {"mathit", CmdMathFont, 5},
    {"mathcal", CmdMathFont, 6},
    {"mathscr", CmdMathFont, 6},
    {"mathbb", CmdMathFont, 7},
    {"mathbbm", CmdMathFont, 7},
    {"mathfrak", CmdMathFont, 8},
    {"text", CmdMathFont, 9},
    {"operatorname", CmdMathFont, 10},
    {"operatorname*", CmdMathFont, 10},
    {"boldsymbol", CmdMathFont, 11},

    {"label", CmdLabel, 1},
    {"ref", CmdLabel, 3},
    {"ref*", CmdLabel, 3},
    {"pageref", CmdLabel, 7},
    {"pageref*", CmdLabel, 7},
    {"eqref", CmdLabel, 10},
    {"autoref", CmdLabel, 11},
    {"autoref*", CmdLabel, 11},
    {"Cref", CmdLabel, 12},
    {"cref", CmdLabel, 13},
    {"Autoref", CmdLabel, 12},
    {"cpageref", CmdLabel, 15},
    {"Cpageref", CmdLabel, 17},
    {"nameref", CmdLabel, 16},
    {"nameref*", CmdLabel, 16},
    {"cite", CmdLabel, 5},
    {"citep", CmdCite, static_cast<int>(CiteCommand::Citep)},
    {"citep*", CmdCite, 0x100 | static_cast<int>(CiteCommand::Citep)},
    {"citet", CmdCite, static_cast<int>(CiteCommand::Citet)},
    {"citet*", CmdCite, 0x100 | static_cast<int>(CiteCommand::Citet)},
    {"citealp", CmdCite, static_cast<int>(CiteCommand::Citealp)},
    {"citealp*", CmdCite, 0x100 | static_cast<int>(CiteCommand::Citealp)},
    {"citealt", CmdCite, static_cast<int>(CiteCommand::Citealt)},
    {"citealt*", CmdCite, 0x100 | static_cast<int>(CiteCommand::Citealt)},
    {"citeauthor", CmdCite, static_cast<int>(CiteCommand::Citeauthor)},
    {"citeauthor*", CmdCite, 0x100 | static_cast<int>(CiteCommand::Citeauthor)},
    {"citeyear", CmdCite, static_cast<int>(CiteCommand::Citeyear)},
    {"citeyear*", CmdCite, 0x100 | static_cast<int>(CiteCommand::Citeyear)},
    {"citeyearpar", CmdCite, static_cast<int>(CiteCommand::Citeyearpar)},
    {"citeyearpar*", CmdCite, 0x100 | static_cast<int>(CiteCommand::Citeyearpar)},
    {"citenum", CmdCite, static_cast<int>(CiteCommand::Citenum)},
    {"parencite", CmdCite, static_cast<int>(CiteCommand::Parencite)},
    {"Parencite", CmdCite, static_cast<int>(CiteCommand::Parencite)},
    {"textcite", CmdCite, static_cast<int>(CiteCommand::Textcite)},
    {"Textcite", CmdCite, static_cast<int>(CiteCommand::Textcite)},
    {"autocite", CmdCite, static_cast<int>(CiteCommand::Autocite)},
    {"Autocite", CmdCite, static_cast<int>(CiteCommand::Autocite)},
    {"footcite", CmdCite, static_cast<int>(CiteCommand::Footcite)},
    {"supercite", CmdCite, static_cast<int>(CiteCommand::Supercite)},
    {"cites", CmdCites, static_cast<int>(CiteCommand::Cite)},
    {"parencites", CmdCites, static_cast<int>(CiteCommand::Parencite)},
    {"textcites", CmdCites, static_cast<int>(CiteCommand::Textcite)},
    {"autocites", CmdCites, static_cast<int>(CiteCommand::Autocite)},
    {"nocite", CmdNoCite, 1},
    {"bibliography", CmdBibliography, 0},
    {"printbibliography", CmdPrintBibliography, 0},
    {"bibitem", CmdBibitem, 0},
    {"newblock", CmdNewblock, 0},
    {"natexlab", CmdNatexlab, 0},
    {"footnote", CmdFootNote, 1},
    {"footnotetext", CmdFootNote, 2},
    {"thanks", CmdFootNote, 3},
    {"footnotemark", CmdFootNote, 4},
    {"href", CmdHyperref, 1},
    {"nolinkurl", CmdHyperref, 3},
    {"hyperref", CmdHyperref, 4},
    {"hypertarget", CmdHyperref, 5},
    {"hyperlink", CmdHyperref, 6},
    {"index", CmdIndex, 0},
    {"printindex", CmdPrintIndex, 0},
    {"htmladdnormallink", CmdHtml, 8},
    {"htmlref", CmdHtml, 9},

    {"include", CmdIgnoreParameter, 1},
    {"input", CmdIgnoreParameter, 1},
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
    {"multicolumn", CmdMultiCol, 0},
    {"multirow", CmdMultiRow, 0},
    {"tnote", CmdTableNote, 0},
    {"a", CmdTabbingAccent, 0},
    {"pushtabs", CmdTabStack, 0},
    {"poptabs", CmdTabStack, 0},
    {"rowcolor", CmdTableColor, 0},
    {"cellcolor", CmdTableColor, 0},
    {"columncolor", CmdTableColor, 1},
    {"rowcolors", CmdTableColor, 2},
    {"makecell", CmdCellStack, 0},
    {"shortstack", CmdCellStack, 0},
    {"thead", CmdCellStack, 0},
    {"captionof", CmdCaptionOf, 0},
    {"centering", CmdCentering, 1},
    {"raggedleft", CmdCentering, 2},
    {"raggedright", CmdCentering, 3},
    {"resizebox", CmdScaleBox, 1},
    {"resizebox*", CmdScaleBox, 1},
    {"scalebox", CmdScaleBox, 2},
    {"usekomavar", CmdKomaVar, 2},
    {"", nullptr, 0},
};

const CommandArray params[] = {
    {"document", Environment, DOCUMENT_MODE},
    {"center", CmdAlign, 1},
    {"flushright", CmdAlign, 2},
    {"flushleft", CmdAlign, 3},
    // The declarations as environments, as LaTeX allows for any of them.
    {"centering", CmdAlign, 1},
    {"raggedleft", CmdAlign, 2},
    {"raggedright", CmdAlign, 3},
    {"minipage", CmdMinipage, 0},
    {"proof", CmdProof, 0},
    {"quote", CmdQuote, 1},
    {"quotation", CmdQuote, 2},
    {"list", CmdList, LIST_LIST},
    {"itemize", CmdList, LIST_ITEMIZE},
    {"enumerate", CmdList, LIST_ENUMERATE},
    {"description", CmdList, LIST_DESCRIPTION},
    {"verbatim", CmdVerbatim, 1},
    {"Verbatim", CmdVerbatim, 2},
    {"alltt", CmdVerbatim, 3},
    {"lstlisting", CmdVerbatim, 4},
    {"verse", CmdVerse, 0},
    {"abstract", CmdAbstract, 0},
    {"keyword", CmdKeywordEnv, 0},
    {"IEEEkeywords", CmdKeywordEnv, 1},
    {"highlights", CmdList, LIST_ITEMIZE},
    {"frontmatter", CmdFrontMatter, 0},
    {"letter", CmdLetter, 0},
    {"titlepage", CmdTitlepage, 0},
    {"tabular", CmdTabular, 1},
    {"tabular*", CmdTabular, 2},
    {"longtable", CmdTabular, 3},
    {"longtable*", CmdTabular, 4},
    {"tabbing", CmdTabular, 5},
    {"tabularx", CmdTabular, 6},
    {"tabulary", CmdTabular, 7},
    {"xltabular", CmdTabular, 8},
    {"table", CmdTable, 2},
    {"table*", CmdTable, 3},
    {"sidewaystable", CmdTable, 4},
    {"sidewaystable*", CmdTable, 5},
    {"wraptable", CmdTable, 6},
    {"threeparttable", CmdTableWrapper, 1},
    {"adjustbox", CmdTableWrapper, 2},
    {"tablenotes", CmdTableWrapper, 3},
    {"latexonly", CmdIgnore, 0},
    {"thebibliography", CmdThebibliography, 0},
    {"eqnarray", CmdEquation, EQ_EQNARRAY},
    {"eqnarray*", CmdEquation, EQ_EQNARRAY_STAR},
    {"equation", CmdEquation, EQ_EQUATION},
    {"equation*", CmdEquation, EQ_EQUATION_STAR},
    {"math", CmdEquation, EQ_MATH},
    {"displaymath", CmdEquation, EQ_DISPLAYMATH},
    {"align", CmdEquation, EQ_ALIGN},
    {"align*", CmdEquation, EQ_ALIGN_STAR},
    {"gather", CmdEquation, EQ_GATHER},
    {"gather*", CmdEquation, EQ_GATHER_STAR},
    {"multline", CmdEquation, EQ_MULTLINE},
    {"multline*", CmdEquation, EQ_MULTLINE_STAR},
    {"flalign", CmdEquation, EQ_FLALIGN},
    {"flalign*", CmdEquation, EQ_FLALIGN_STAR},
    {"alignat", CmdEquation, EQ_ALIGNAT},
    {"alignat*", CmdEquation, EQ_ALIGNAT_STAR},
    {"subequations", CmdSubequations, 0},
    {"array", CmdArray, 1},
    {"matrix", CmdMatrix, 1},
    {"pmatrix", CmdMatrix, 2},
    {"bmatrix", CmdMatrix, 3},
    {"Bmatrix", CmdMatrix, 4},
    {"vmatrix", CmdMatrix, 5},
    {"Vmatrix", CmdMatrix, 6},
    {"smallmatrix", CmdMatrix, 7},
    {"cases", CmdMatrix, 8},
    {"split", CmdMatrix, 9},
    {"aligned", CmdMatrix, 10},
    {"gathered", CmdMatrix, 11},
    {"alignedat", CmdMatrix, 12},
    {"figure", CmdFigure, 1},
    {"figure*", CmdFigure, 5},
    {"subfigure", CmdSubfigure, 0},
    {"picture", CmdPicture, 0},
    {"htmlonly", CmdIgnoreEnviron, 1},
    {"rawhtml", CmdIgnoreEnviron, 4},
    {"theindex", CmdIgnoreEnviron, 0},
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

const CommandArray ItemizeCommands[] = {
    {"item", CmdItem, LIST_ITEMIZE},
    {"", nullptr, 0},
};
const CommandArray EnumerateCommands[] = {
    {"item", CmdItem, LIST_ENUMERATE},
    {"", nullptr, 0},
};
const CommandArray DescriptionCommands[] = {
    {"item", CmdItem, LIST_DESCRIPTION},
    {"", nullptr, 0},
};

const CommandArray GermanModeCommands[] = {
    {"ck", GermanPrint, 1},  {"glqq", GermanPrint, 2}, {"glq", GermanPrint, 3},
    {"grq", GermanPrint, 4}, {"grqq", GermanPrint, 5}, {"", nullptr, 0},
};
const CommandArray FrenchModeCommands[] = {
    {"ier", CmdFrenchAbbrev, 1},     {"iere", CmdFrenchAbbrev, 2},
    {"iers", CmdFrenchAbbrev, 3},    {"ieres", CmdFrenchAbbrev, 4},
    {"ieme", CmdFrenchAbbrev, 5},    {"iemes", CmdFrenchAbbrev, 6},
    {"numero", CmdFrenchAbbrev, 8},  {"numeros", CmdFrenchAbbrev, 9},
    {"Numero", CmdFrenchAbbrev, 10}, {"Numeros", CmdFrenchAbbrev, 11},
    {"primo", CmdFrenchAbbrev, 12},  {"secundo", CmdFrenchAbbrev, 13},
    {"tertio", CmdFrenchAbbrev, 14}, {"quarto", CmdFrenchAbbrev, 15},
    {"fup", CmdFrenchAbbrev, 16},    {"", nullptr, 0},
};
const CommandArray RussianModeCommands[] = {
    {"CYRA", CmdCyrillicChar, 192},
    {"CYRB", CmdCyrillicChar, 193},
    {"CYRV", CmdCyrillicChar, 194},
    {"CYRG", CmdCyrillicChar, 195},
    {"CYRD", CmdCyrillicChar, 196},
    {"CYRE", CmdCyrillicChar, 197},
    {"CYRZH", CmdCyrillicChar, 198},
    {"CYRZ", CmdCyrillicChar, 199},
    {"CYRI", CmdCyrillicChar, 200},
    {"CYRISHRT", CmdCyrillicChar, 201},
    {"CYRK", CmdCyrillicChar, 202},
    {"CYRL", CmdCyrillicChar, 203},
    {"CYRM", CmdCyrillicChar, 204},
    {"CYRN", CmdCyrillicChar, 205},
    {"CYRO", CmdCyrillicChar, 206},
    {"CYRP", CmdCyrillicChar, 207},
    {"CYRR", CmdCyrillicChar, 208},
    {"CYRS", CmdCyrillicChar, 209},
    {"CYRT", CmdCyrillicChar, 210},
    {"CYRU", CmdCyrillicChar, 211},
    {"CYRF", CmdCyrillicChar, 212},
    {"CYRH", CmdCyrillicChar, 213},
    {"CYRC", CmdCyrillicChar, 214},
    {"CYRCH", CmdCyrillicChar, 215},
    {"CYRSH", CmdCyrillicChar, 216},
    {"CYRCHSH", CmdCyrillicChar, 217},
    {"CYRHRDSN", CmdCyrillicChar, 218},
    {"CYRERY", CmdCyrillicChar, 219},
    {"CYRSFTSN", CmdCyrillicChar, 220},
    {"CYREREV", CmdCyrillicChar, 221},
    {"CYRYU", CmdCyrillicChar, 222},
    {"CYRYA", CmdCyrillicChar, 223},
    {"cyra", CmdCyrillicChar, 224},
    {"cyrb", CmdCyrillicChar, 225},
    {"cyrv", CmdCyrillicChar, 226},
    {"cyrg", CmdCyrillicChar, 227},
    {"cyrd", CmdCyrillicChar, 228},
    {"cyre", CmdCyrillicChar, 229},
    {"cyrzh", CmdCyrillicChar, 230},
    {"cyrz", CmdCyrillicChar, 231},
    {"cyri", CmdCyrillicChar, 232},
    {"cyrishrt", CmdCyrillicChar, 233},
    {"cyrk", CmdCyrillicChar, 234},
    {"cyrl", CmdCyrillicChar, 235},
    {"cyrm", CmdCyrillicChar, 236},
    {"cyrn", CmdCyrillicChar, 237},
    {"cyro", CmdCyrillicChar, 238},
    {"cyrp", CmdCyrillicChar, 239},
    {"cyrr", CmdCyrillicChar, 240},
    {"cyrs", CmdCyrillicChar, 241},
    {"cyrt", CmdCyrillicChar, 242},
    {"cyru", CmdCyrillicChar, 243},
    {"cyrf", CmdCyrillicChar, 244},
    {"cyrh", CmdCyrillicChar, 245},
    {"cyrc", CmdCyrillicChar, 246},
    {"cyrch", CmdCyrillicChar, 247},
    {"cyrsh", CmdCyrillicChar, 248},
    {"cyrchsh", CmdCyrillicChar, 249},
    {"cyrhrdsn", CmdCyrillicChar, 250},
    {"cyrery", CmdCyrillicChar, 251},
    {"cyrsftsn", CmdCyrillicChar, 252},
    {"cyrerev", CmdCyrillicChar, 253},
    {"cyryu", CmdCyrillicChar, 254},
    {"cyrya", CmdCyrillicChar, 255},
    {"", nullptr, 0},
};

const CommandArray LetterCommands[] = {
    {"opening", CmdOpening, 0},
    {"closing", CmdClosing, 0},
    {"address", CmdAddress, 0},
    {"signature", CmdSignature, 0},
    {"ps", CmdPs, 1},
    {"cc", CmdPs, 2},
    {"encl", CmdPs, 3},
    {"location", CmdLetterDetail, 1},
    {"telephone", CmdLetterDetail, 2},
    {"name", CmdLetterDetail, 3},
    {"", nullptr, 0},
};

const CommandArray hyperlatex[] = {
    {"link", CmdLink, 0},     {"xlink", CmdLink, 0}, {"Cite", CmdLabel, 4}, {"Ref", CmdLabel, 2},
    {"Pageref", CmdLabel, 6}, {"S", CmdColsep, 0},   {"", nullptr, 0},
};

struct TableInfo {
  int code;
  const CommandArray* table;
  const char* name;
};

const TableInfo kTables[] = {
    {PREAMBLE_MODE, PreambleCommands, "preamble"},
    {DOCUMENT_MODE, commands, "document"},
    {ITEMIZE_MODE, ItemizeCommands, "itemize"},
    {ENUMERATE_MODE, EnumerateCommands, "enumerate"},
    {DESCRIPTION_MODE, DescriptionCommands, "description"},
    {IGNORE_MODE, commands, "*papyrine ignored*"},
    {LETTER_MODE, LetterCommands, "letter"},
    {HYPERLATEX_MODE, hyperlatex, "hyperlatex"},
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

// The tables that have a row of each name, with that row: one look-up per command
// finds the row of every table on the environment stack.
using TableRows = std::vector<std::pair<const CommandArray*, int>>;
const TableRows* RowsNamed(const std::string& name) {
  static const std::unordered_map<std::string_view, TableRows, CommandNameHash> rows = [] {
    std::unordered_map<std::string_view, TableRows, CommandNameHash> m;
    for (const TableInfo& t : kTables) {
      for (int j = 0; t.table[j].cpCommand[0] != '\0'; j++) {
        TableRows& r = m[t.table[j].cpCommand];
        bool known = false;
        for (const auto& [table, row] : r) known = known || table == t.table;
        if (!known) r.emplace_back(t.table, j);
      }
    }
    return m;
  }();
  auto it = rows.find(name);
  return it == rows.end() ? nullptr : &it->second;
}

}  // namespace

int EnvironmentDepth() { return static_cast<int>(Environments.size()); }
void ResetEnvironments() { Environments.clear(); }

int CallCommandFunc(const std::string& name) {
  if (g_verbosity_level >= 5) diagnostics(5, "CallCommandFunc <%s>, iEnvCount = %d", name.c_str(), EnvironmentDepth());
  // The user's definitions come first, so they replace built-in commands of the same name.
  int def = existsDefinition(name);
  if (def >= 0) {
    std::optional<std::string> text = expandDefinition(def);
    if (text) {
      diagnostics(3, "CallCommandFunc <%s> expanded to <%s>", name.c_str(), text->c_str());
      ConvertString(std::move(*text));
      return 1;
    }
  }
  const TableRows* rows = RowsNamed(name);
  if (!rows) return 0;
  for (int i = EnvironmentDepth() - 1; i >= 0; i--) {
    const CommandArray* table = Environments[i];
    int j = -1;
    for (const auto& [t, row] : *rows)
      if (t == table) j = row;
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
