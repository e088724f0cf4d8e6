// The dispatch tables and the environment stack. Adding a command is adding a row.

#include "engine/commands.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/diagnostics.h"
#include "base/globals.h"
#include "base/util.h"
#include "config/cfg.h"
#include "defs/counters.h"
#include "defs/definitions.h"
#include "defs/lengths.h"
#include "defs/packages.h"
#include "defs/user_environments.h"
#include "engine/convert.h"
#include "engine/environments.h"
#include "engine/file_tests.h"
#include "engine/ignore.h"
#include "graphics/drawings.h"
#include "graphics/graphics.h"
#include "input/parser.h"
#include "math/equation.h"
#include "math/fields.h"
#include "math/science.h"
#include "refs/biblatex_cite.h"
#include "refs/biblio.h"
#include "refs/bibstyles.h"
#include "refs/notes.h"
#include "refs/xref.h"
#include "text/acronyms.h"
#include "text/algorithms.h"
#include "text/boxes.h"
#include "text/chars.h"
#include "text/code_files.h"
#include "text/colors.h"
#include "text/figures.h"
#include "text/fonts.h"
#include "text/framed.h"
#include "text/inclusion.h"
#include "text/languages.h"
#include "text/letterformat.h"
#include "text/lists.h"
#include "text/paragraphs.h"
#include "text/preamble.h"
#include "text/running_heads.h"
#include "text/sections.h"
#include "text/subfloats.h"
#include "text/symbols.h"
#include "text/tabbing.h"
#include "text/tables.h"
#include "text/text_packages.h"
#include "text/theorems.h"
#include "text/title_packages.h"
#include "text/verbatim.h"

namespace {

// The front-matter details of today's classes, read in the preamble and in the body
// alike. Letters declare the sender once, in the preamble or between letters; in the
// other classes the address is the author's affiliation.
// clang-format off
#define FRONT_MATTER_DETAILS \
    {"address", CmdAuthorDetail, TITLE_DETAIL_ADDRESS}, \
    {"affiliation", CmdAuthorDetail, TITLE_DETAIL_AFFILIATION}, \
    {"affil", CmdAuthorDetail, TITLE_DETAIL_AFFILIATION}, \
    {"institute", CmdAuthorDetail, TITLE_DETAIL_AFFILIATION}, \
    {"curraddr", CmdAuthorDetail, TITLE_DETAIL_CURRENT_ADDRESS}, \
    {"email", CmdAuthorDetail, TITLE_DETAIL_EMAIL}, \
    {"urladdr", CmdAuthorDetail, TITLE_DETAIL_URL}, \
    {"keywords", CmdAuthorDetail, TITLE_DETAIL_KEYWORDS}, \
    {"subjclass", CmdAuthorDetail, TITLE_DETAIL_SUBJECT_CLASS}, \
    {"orcid", CmdAuthorDetail, TITLE_DETAIL_DROPPED}, \
    {"IEEEauthorblockN", CmdAuthorDetail, TITLE_DETAIL_IEEE_NAME}, \
    {"IEEEauthorblockA", CmdAuthorDetail, TITLE_DETAIL_IEEE_AFFILIATION}, \
    {"titlerunning", CmdAuthorDetail, TITLE_DETAIL_DROPPED}, \
    {"authorrunning", CmdAuthorDetail, TITLE_DETAIL_DROPPED}, \
    {"preprint", CmdAuthorDetail, TITLE_DETAIL_DROPPED}, \
    {"ccsdesc", CmdAuthorDetail, TITLE_DETAIL_DROPPED}, \
    {"journal", CmdAuthorDetail, TITLE_DETAIL_DROPPED}, \
    {"inst", CmdAuthorDetail, TITLE_DETAIL_INSTITUTE_MARK}, \
    {"pacs", CmdAuthorDetail, TITLE_DETAIL_PACS}, \
    {"institution", CmdAuthorDetail, TITLE_DETAIL_INSTITUTION}, \
    {"department", CmdAuthorDetail, TITLE_DETAIL_INSTITUTION_PART}, \
    {"streetaddress", CmdAuthorDetail, TITLE_DETAIL_INSTITUTION_PART}, \
    {"city", CmdAuthorDetail, TITLE_DETAIL_INSTITUTION_PART}, \
    {"state", CmdAuthorDetail, TITLE_DETAIL_INSTITUTION_PART}, \
    {"postcode", CmdAuthorDetail, TITLE_DETAIL_INSTITUTION_PART}, \
    {"country", CmdAuthorDetail, TITLE_DETAIL_INSTITUTION_PART}, \
    {"tnotetext", CmdAuthorDetail, TITLE_DETAIL_NOTE_TEXT}, \
    {"cortext", CmdAuthorDetail, TITLE_DETAIL_NOTE_TEXT}, \
    {"fntext", CmdAuthorDetail, TITLE_DETAIL_NOTE_TEXT}, \
    {"tnoteref", CmdAuthorDetail, TITLE_DETAIL_NOTE_REF}, \
    {"corref", CmdAuthorDetail, TITLE_DETAIL_NOTE_REF}, \
    {"fnref", CmdAuthorDetail, TITLE_DETAIL_NOTE_REF}, \
    {"ead", CmdAuthorDetail, TITLE_DETAIL_ELS_ADDRESS}, \
    {"IEEEpeerreviewmaketitle", CmdIgnore, 0},
// clang-format on

const CommandArray PreambleCommands[] = {
    {"documentclass", CmdDocumentStyle, 0},
    {"documentstyle", CmdDocumentStyle, 0},
    {"usepackage", CmdUsepackage, 0},
    {"sisetup", CmdSisetup, 0},
    {"DeclareSIUnit", CmdDeclareSIUnit, 0},
    {"ExecuteBibliographyOptions", CmdExecuteBibliographyOptions, 0},
    {"defbibheading", CmdDefbibheading, 0},
    {"addtocategory", CmdAddtocategory, 0},
    {"MakeShortVerb", CmdShortVerb, SHORTVERB_MAKE},
    {"MakeShortVerb*", CmdShortVerb, SHORTVERB_MAKE},
    {"DefineShortVerb", CmdShortVerb, SHORTVERB_MAKE},
    {"DeleteShortVerb", CmdShortVerb, SHORTVERB_DELETE},
    {"UndefineShortVerb", CmdShortVerb, SHORTVERB_DELETE},
    {"begin", CmdPreambleBeginEnd, 1},
    {"title", CmdTitle, TITLE_TITLE},
    {"author", CmdTitle, TITLE_AUTHOR},
    {"date", CmdTitle, TITLE_DATE},
    {"hypersetup", CmdHypersetup, 0},
    {"geometry", CmdGeometry, 0},
    {"selectlanguage", CmdSelectLanguage, 0},
    {"defcitealias", CmdDefCitealias, 0},
    {"setmainlanguage", CmdSetMainLanguage, 0},
    {"setdefaultlanguage", CmdSetMainLanguage, 0},
    {"setotherlanguage", CmdSetOtherLanguage, 0},
    {"setotherlanguages", CmdSetOtherLanguage, 0},
    {"cfoot", CmdHeadFoot, HEADFOOT_CFOOT},
    {"lfoot", CmdHeadFoot, HEADFOOT_LFOOT},
    {"rfoot", CmdHeadFoot, HEADFOOT_RFOOT},
    {"lhead", CmdHeadFoot, HEADFOOT_LHEAD},
    {"chead", CmdHeadFoot, HEADFOOT_CHEAD},
    {"rhead", CmdHeadFoot, HEADFOOT_RHEAD},
    {"fancyhead", CmdHeadFoot, HEADFOOT_FANCYHEAD},
    {"fancyfoot", CmdHeadFoot, HEADFOOT_FANCYFOOT},
    {"fancyhf", CmdHeadFoot, HEADFOOT_FANCYHF},
    {"thepage", CmdThePage, 0},
    // The running heads are written at \begin{document}, with these commands.
    {"leftmark", CmdMark, MARK_LEFT_TEXT},
    {"rightmark", CmdMark, MARK_RIGHT_TEXT},
    {"hyphenation", CmdHyphenation, 0},
    TEXT_PACKAGE_PREAMBLE_ROWS

    {"flushbottom", CmdBottom, 0},
    {"raggedbottom", CmdBottom, 0},
    {"verbositylevel", CmdVerbosityLevel, 0},
    {"nobreakspace", CmdNonBreakSpace, 0},
    {"newlength", CmdLength, LENGTH_NEW},
    {"setlength", CmdLength, LENGTH_SET},
    {"addtolength", CmdLength, LENGTH_ADD},
    {"newcounter", CmdCounter, COUNTER_NEW},
    {"setcounter", CmdCounter, COUNTER_SET},
    {"addtocounter", CmdCounter, COUNTER_ADD},
    {"stepcounter", CmdCounter, COUNTER_STEP},
    {"refstepcounter", CmdCounter, COUNTER_REFSTEP},
    {"numberwithin", CmdCounterWithin, WITHIN_NUMBERWITHIN},
    {"counterwithin", CmdCounterWithin, WITHIN_COUNTERWITHIN},
    {"counterwithin*", CmdCounterWithin, WITHIN_COUNTERWITHIN_STAR},
    {"counterwithout", CmdCounterWithin, WITHIN_COUNTERWITHOUT},
    {"counterwithout*", CmdCounterWithin, WITHIN_COUNTERWITHOUT_STAR},
    {"@addtoreset", CmdCounterWithin, WITHIN_ADDTORESET},
    {"@removefromreset", CmdCounterWithin, WITHIN_REMOVEFROMRESET},
    {"newcommand", CmdNewDef, DEF_NEWCOMMAND},
    {"definecolor", CmdColor, COLOR_DEFINE},
    {"providecolor", CmdColor, COLOR_DEFINE},
    {"colorlet", CmdColor, COLOR_LET},
    {"renewcommand", CmdNewDef, DEF_RENEWCOMMAND},
    {"def", CmdNewDef, DEF_DEF},
    {"gdef", CmdNewDef, DEF_DEF},
    {"edef", CmdNewDef, DEF_DEF},
    {"xdef", CmdNewDef, DEF_DEF},
    {"DeclareRobustCommand", CmdNewDef, DEF_DECLARE},
    {"DeclareRobustCommand*", CmdNewDef, DEF_DECLARE},
    {"makeatletter", CmdMakeAtLetter, 1},
    {"makeatother", CmdMakeAtLetter, 0},
    {"begingroup", CmdGroupAtLetter, 1},
    {"endgroup", CmdGroupAtLetter, 0},
    {"IfFileExists", CmdIfFileExists, FILE_TEST_IF_EXISTS},
    {"InputIfFileExists", CmdIfFileExists, FILE_TEST_INPUT_IF_EXISTS},
    {"newcommand*", CmdNewDef, DEF_NEWCOMMAND},
    {"renewcommand*", CmdNewDef, DEF_RENEWCOMMAND},
    {"providecommand", CmdNewDef, DEF_PROVIDECOMMAND},
    {"providecommand*", CmdNewDef, DEF_PROVIDECOMMAND},
    {"DeclareMathOperator", CmdNewDef, DEF_MATHOPERATOR},
    {"DeclareMathOperator*", CmdNewDef, DEF_MATHOPERATOR_LIMITS},
    {"let", CmdIgnoreLet, 0},
    {"chardef", CmdChardef, 0},
    {"newenvironment", CmdNewEnvironment, ENVIRONMENT_NEW},
    {"renewenvironment", CmdNewEnvironment, ENVIRONMENT_RENEW},
    {"newenvironment*", CmdNewEnvironment, ENVIRONMENT_NEW},
    {"renewenvironment*", CmdNewEnvironment, ENVIRONMENT_RENEW},
    {"NewDocumentCommand", CmdNewDocumentCommand, DEF_NEWCOMMAND},
    {"ProvideDocumentCommand", CmdNewDocumentCommand, DEF_NEWCOMMAND},
    {"RenewDocumentCommand", CmdNewDocumentCommand, DEF_RENEWCOMMAND},
    {"DeclareDocumentCommand", CmdNewDocumentCommand, DEF_DEF},
    {"NewDocumentEnvironment", CmdNewDocumentEnvironment, ENVIRONMENT_NEW},
    {"RenewDocumentEnvironment", CmdNewDocumentEnvironment, ENVIRONMENT_RENEW},
    {"DeclareDocumentEnvironment", CmdNewDocumentEnvironment, ENVIRONMENT_RENEW},
    {"newtheorem", CmdNewTheorem, THEOREM_NUMBERED},
    // Primitives that preambles use to define commands, as in the body.
    {"let", CmdIgnoreLet, 0},
    {"newcount", CmdIgnoreDef, IGNORE_DEF_REGISTER},
    {"newtheorem*", CmdNewTheorem, THEOREM_UNNUMBERED},
    {"theoremstyle", CmdTheoremStyle, 0},
    {"declaretheorem", CmdDeclareTheorem, 0},
    {"newtcolorbox", CmdNewFramedBox, NEW_TCOLORBOX},
    {"renewtcolorbox", CmdNewFramedBox, NEW_TCOLORBOX},
    {"newmdenv", CmdNewFramedBox, NEW_MDENV},
    // The settings of the box packages: how the boxes look, not what they hold.
    {"mdfsetup", CmdIgnoreParameter, 1},
    {"mdfdefinestyle", CmdIgnoreParameter, 2},
    {"surroundwithmdframed", CmdIgnoreParameter, 11},
    {"tcbset", CmdIgnoreParameter, 1},
    // titling's hooks around the parts of the title block: its look, not its text.
    {"pretitle", CmdTitlingHook, 0},
    {"posttitle", CmdTitlingHook, 0},
    {"preauthor", CmdTitlingHook, 0},
    {"postauthor", CmdTitlingHook, 0},
    {"predate", CmdTitlingHook, 0},
    {"postdate", CmdTitlingHook, 0},
    {"tcbuselibrary", CmdIgnoreParameter, 1},
    {"include", CmdInclude, 0},
    {"input", CmdInclude, 0},
    {"graphicspath", CmdGraphicsPath, 0},
    {"DeclareGraphicsExtensions", CmdGraphicsExtensions, 0},
    {"htmladdnormallink", CmdHtml, HTML_ADD_NORMAL_LINK},
    {"htmlref", CmdHtml, HTML_REF},
    {"footnotetext", CmdFootNote, FOOTNOTE_TEXT},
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
    {"markboth", CmdMarkBoth, MARK_BOTH},
    {"markright", CmdMarkBoth, MARK_RIGHT},
    {"makeindex", CmdIgnoreParameter, 0},
    {"makeglossary", CmdIgnoreParameter, 0},
    {"listoffiles", CmdIgnoreParameter, 0},
    {"nofiles", CmdIgnoreParameter, 0},
    {"makelabels", CmdIgnoreParameter, 0},
    {"hline", CmdHline, RULE_HLINE},
    {"cline", CmdHline, RULE_CLINE},
    {"hhline", CmdHline, RULE_CLINE},
    {"toprule", CmdHline, RULE_BOOKTABS},
    {"midrule", CmdHline, RULE_BOOKTABS},
    {"bottomrule", CmdHline, RULE_BOOKTABS},
    {"cmidrule", CmdHline, RULE_CMIDRULE},
    {"addlinespace", CmdHline, RULE_ADDLINESPACE},
    {"specialrule", CmdHline, RULE_SPECIALRULE},
    {"morecmidrules", CmdHline, RULE_NONE},
    {"endfirsthead", CmdHline, RULE_NONE},
    {"endhead", CmdHline, RULE_NONE},
    {"endfoot", CmdHline, RULE_NONE},
    {"endlastfoot", CmdHline, RULE_NONE},
    {"newcolumntype", CmdNewColumnType, 0},
    {"signature", CmdSignature, 0},
    FRONT_MATTER_DETAILS

    {"location", CmdLetterDetail, LETTER_LOCATION},
    {"telephone", CmdLetterDetail, LETTER_TELEPHONE},
    {"name", CmdLetterDetail, LETTER_NAME},
    {"setkomavar", CmdKomaVar, KOMA_SET_VAR},
    {"setkomavar*", CmdKomaVar, KOMA_SET_VAR_STAR},
    {"setkomafont", CmdKomaVar, KOMA_SET_FONT},
    {"addtokomafont", CmdKomaVar, KOMA_SET_FONT},
    {"", nullptr, 0},
};

// This table serves both DOCUMENT_MODE and IGNORE_MODE in kTables. Many rows share a handler and
// differ only in the number passed to it: citet passes the bare CiteCommand value, citet* adds
// 0x100, Citet adds 0x200 and Citet* adds both as 0x300. When a name occurs twice in the table the
// earlier row is used, so order matters, and rows that a macro expands to win over rows of the
// same name written below the macro. The row with the empty name must stay last, because the
// look-up loops stop there.
const CommandArray commands[] = {
    {"begin", CmdBeginEnd, ENV_BEGIN},
    {"end", CmdBeginEnd, ENV_END},

    {"rmfamily", CmdFontFamily, F_FAMILY_ROMAN},
    {"rm", CmdFontFamily, F_FAMILY_ROMAN_OLD},
    {"textrm", CmdFontFamily, F_FAMILY_ROMAN_TEXT},
    {"sffamily", CmdFontFamily, F_FAMILY_SANSSERIF},
    {"sf", CmdFontFamily, F_FAMILY_SANSSERIF_OLD},
    {"textsf", CmdFontFamily, F_FAMILY_SANSSERIF_TEXT},
    {"ttfamily", CmdFontFamily, F_FAMILY_TYPEWRITER},
    {"tt", CmdFontFamily, F_FAMILY_TYPEWRITER_OLD},
    {"texttt", CmdFontFamily, F_FAMILY_TYPEWRITER_TEXT},
    {"cal", CmdFontFamily, F_FAMILY_CALLIGRAPHIC_OLD},
    {"bfseries", CmdFontSeries, F_SERIES_BOLD},
    {"bf", CmdFontSeries, F_SERIES_BOLD_OLD},
    {"textbf", CmdFontSeries, F_SERIES_BOLD_TEXT},
    {"mdseries", CmdFontSeries, F_SERIES_MEDIUM},
    {"textmd", CmdFontSeries, F_SERIES_MEDIUM_TEXT},
    {"mathmd", CmdFontSeries, F_SERIES_MEDIUM_TEXT},
    {"itshape", CmdFontShape, F_SHAPE_ITALIC},
    {"it", CmdFontShape, F_SHAPE_ITALIC_OLD},
    {"mit", CmdFontShape, F_SHAPE_ITALIC_OLD},
    {"textit", CmdFontShape, F_SHAPE_ITALIC_TEXT},
    {"upshape", CmdFontShape, F_SHAPE_UPRIGHT},
    {"textup", CmdFontShape, F_SHAPE_UPRIGHT_TEXT},
    {"mathup", CmdFontShape, F_SHAPE_UPRIGHT_TEXT},
    {"scfamily", CmdFontShape, F_SHAPE_CAPS},
    {"scshape", CmdFontShape, F_SHAPE_CAPS},
    {"sc", CmdFontShape, F_SHAPE_CAPS_OLD},
    {"textsc", CmdFontShape, F_SHAPE_CAPS_TEXT},
    {"mathsc", CmdFontShape, F_SHAPE_CAPS_TEXT},
    {"slshape", CmdFontShape, F_SHAPE_SLANTED},
    {"sl", CmdFontShape, F_SHAPE_SLANTED_OLD},
    {"textsl", CmdFontShape, F_SHAPE_SLANTED_TEXT},
    {"mathsl", CmdFontShape, F_SHAPE_SLANTED_TEXT},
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
    {"em", CmdEmphasize, F_EMPHASIZE},
    {"emph", CmdEmphasize, F_EMPHASIZE_TEXT},
    {"underline", CmdUnderline, 0},
    TEXT_PACKAGE_COMMAND_ROWS SYMBOL_COMMAND_ROWS

    {"textnormal", CmdTextNormal, F_TEXT_NORMAL},
    {"normalfont", CmdTextNormal, F_NORMAL_FONT},
    {"mathnormal", CmdTextNormal, F_MATH_NORMAL},

    {"LaTeX", CmdLogo, LOGO_LATEX},
    {"LaTeXe", CmdLogo, LOGO_LATEXE},
    {"TeX", CmdLogo, LOGO_TEX},
    {"SLiTeX", CmdLogo, LOGO_SLITEX},
    {"BibTeX", CmdLogo, LOGO_BIBTEX},
    {"AmSTeX", CmdLogo, LOGO_AMSTEX},
    {"AmSLaTeX", CmdLogo, LOGO_AMSLATEX},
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
    {"i", CmdDotlessChar, DOTLESS_I},
    {"j", CmdDotlessChar, DOTLESS_J},
    {"char", CmdChar, 0},

    {"today", CmdToday, 0},
    {"selectlanguage", CmdSelectLanguage, 0},
    {"foreignlanguage", CmdForeignLanguage, 0},
    {"partname", CmdLanguageTerm, 0},
    {"chaptername", CmdLanguageTerm, 1},
    {"figurename", CmdLanguageTerm, 2},
    {"tablename", CmdLanguageTerm, 3},
    {"abstractname", CmdLanguageTerm, 4},
    {"refname", CmdLanguageTerm, 5},
    {"bibname", CmdLanguageTerm, 6},
    {"contentsname", CmdLanguageTerm, 7},
    {"listfigurename", CmdLanguageTerm, 8},
    {"listtablename", CmdLanguageTerm, 9},
    {"appendixname", CmdLanguageTerm, 10},
    {"indexname", CmdLanguageTerm, 11},
    {"glossaryname", CmdLanguageTerm, 12},
    {"pagename", CmdLanguageTerm, 13},
    {"seename", CmdLanguageTerm, 14},
    {"alsoname", CmdLanguageTerm, 15},
    {"proofname", CmdLanguageTerm, 16},
    {"ccname", CmdLanguageTerm, 17},
    {"enclname", CmdLanguageTerm, 18},
    {"headtoname", CmdLanguageTerm, 19},
    {"leftmark", CmdMark, MARK_LEFT_TEXT},
    {"rightmark", CmdMark, MARK_RIGHT_TEXT},
    {"centerline", CmdAlign, ALIGN_CENTERLINE},
    {"vcenter", CmdAlign, ALIGN_VCENTER},
    {"ldots", CmdLdots, 0},
    {"par", CmdEndParagraph, 0},
    {"noindent", CmdIndent, INDENT_NONE},
    {"indent", CmdIndent, INDENT_NORMAL},
    {"appendix", CmdAppendix, 0},
    {"tableofcontents", CmdTableOfContents, TOC_CONTENTS},
    {"listoffigures", CmdTableOfContents, TOC_FIGURES},
    {"listoftables", CmdTableOfContents, TOC_TABLES},
    {"protect", CmdIgnore, 0},
    {"frenchspacing", CmdIgnore, 0},
    {"nonfrenchspacing", CmdIgnore, 0},
    {"samepage", CmdIgnore, 0},
    {"clearpage", CmdNewPage, NEWPAGE_PAGE},
    {"cleardoublepage", CmdNewPage, NEWPAGE_PAGE},
    {"newpage", CmdNewPage, NEWPAGE_COLUMN},
    {"pagebreak", CmdNewPage, NEWPAGE_PAGE},
    {"onecolumn", CmdColumn, COLUMNS_ONE},
    {"twocolumn", CmdColumn, COLUMNS_TWO},
    {"quad", CmdQuad, 1},
    {"qquad", CmdQuad, 2},
    {"vspace", CmdVspace, VSPACE_GIVEN},
    {"vspace*", CmdVspace, VSPACE_GIVEN},
    {"vskip", CmdVspace, VSPACE_SKIP},
    {"smallskip", CmdVspace, VSPACE_SMALL},
    {"medskip", CmdVspace, VSPACE_MEDIUM},
    {"bigskip", CmdVspace, VSPACE_BIG},
    {"nobreakspace", CmdNonBreakSpace, 0},

    {"part", CmdSection, SECTION_PART},
    {"addpart", CmdSection, SECTION_STARRED + SECTION_PART},
    {"addpart*", CmdSection, SECTION_STARRED + SECTION_PART},
    {"addchap", CmdSection, SECTION_STARRED + SECTION_CHAPTER},
    {"addchap*", CmdSection, SECTION_STARRED + SECTION_CHAPTER},
    {"addsec", CmdSection, SECTION_STARRED + SECTION_SECTION},
    {"addsec*", CmdSection, SECTION_STARRED + SECTION_SECTION},
    {"minisec", CmdMinisec, 0},
    {"book", CmdBook, BOOK_NUMBERED},
    {"book*", CmdBook, BOOK_STARRED},
    {"frontmatter", CmdMatter, MATTER_FRONT},
    {"mainmatter", CmdMatter, MATTER_MAIN},
    {"backmatter", CmdMatter, MATTER_BACK},
    {"part*", CmdSection, SECTION_STARRED + SECTION_PART},
    {"chapter", CmdSection, SECTION_CHAPTER},
    {"chapter*", CmdSection, SECTION_STARRED + SECTION_CHAPTER},
    {"section", CmdSection, SECTION_SECTION},
    {"section*", CmdSection, SECTION_STARRED + SECTION_SECTION},
    {"subsection", CmdSection, SECTION_SUBSECTION},
    {"subsection*", CmdSection, SECTION_STARRED + SECTION_SUBSECTION},
    {"subsubsection", CmdSection, SECTION_SUBSUBSECTION},
    {"subsubsection*", CmdSection, SECTION_STARRED + SECTION_SUBSUBSECTION},
    {"paragraph", CmdSection, SECTION_PARAGRAPH},
    {"paragraph*", CmdSection, SECTION_STARRED + SECTION_PARAGRAPH},
    {"subparagraph", CmdSection, SECTION_SUBPARAGRAPH},
    {"subparagraph*", CmdSection, SECTION_STARRED + SECTION_SUBPARAGRAPH},
    {"caption", CmdCaption, 0},
    // KOMA-Script's captions set above or below their float, numbered alike.
    {"captionabove", CmdCaption, 0},
    {"captionbelow", CmdCaption, 0},
    {"moveleft", CmdLength, LENGTH_SKIP},
    {"moveright", CmdLength, LENGTH_SKIP},
    {"hsize", CmdLength, LENGTH_SKIP},
    {"letterspace", CmdLength, LENGTH_SKIP},
    {"value", CmdCounter, COUNTER_VALUE},

    {"mbox", CmdBox, 0},
    {"hbox", CmdBox, 0},
    {"vbox", CmdBox, 0},
    {"verb", CmdVerb, VERB},
    {"verb*", CmdVerb, VERB_STAR},
    {"lstinline", CmdVerb, VERB_LSTINLINE},
    {"Verb", CmdVerb, VERB_FANCY},
    {"Verb*", CmdVerb, VERB_FANCY_STAR},
    {"mintinline", CmdVerb, VERB_MINTINLINE},
    {"lstinputlisting", CmdCodeFile, CODE_FILE_LISTING},
    {"VerbatimInput", CmdCodeFile, CODE_FILE_VERBATIM},
    {"BVerbatimInput", CmdCodeFile, CODE_FILE_VERBATIM},
    {"LVerbatimInput", CmdCodeFile, CODE_FILE_VERBATIM},
    {"inputminted", CmdCodeFile, CODE_FILE_MINTED},
    {"url", CmdHyperref, HYPER_URL},  // read as the verbatim command reads it, written as a live link
    {"detokenize", CmdDetokenize, 0},
    {"newcount", CmdIgnoreDef, IGNORE_DEF_REGISTER},
    {"output", CmdIgnoreDef, IGNORE_DEF_BODY},
    {"let", CmdIgnoreLet, 0},
    {"makeatletter", CmdMakeAtLetter, 1},
    {"makeatother", CmdMakeAtLetter, 0},
    {"begingroup", CmdGroupAtLetter, 1},
    {"endgroup", CmdGroupAtLetter, 0},
    {"IfFileExists", CmdIfFileExists, FILE_TEST_IF_EXISTS},
    {"InputIfFileExists", CmdIfFileExists, FILE_TEST_INPUT_IF_EXISTS},
    {"csname", CmdCsname, 0},

    {"maketitle", CmdMakeTitle, 0},
    {"thetitle", CmdTitlePart, TITLE_TITLE},
    {"theauthor", CmdTitlePart, TITLE_AUTHOR},
    {"thedate", CmdTitlePart, TITLE_DATE},
    {"appendixpage", CmdAppendixPage, 0},
    {"subfile", CmdSubfile, 0},
    {"addappheadtotoc", CmdIgnore, 0},
    {"Authsep", CmdAuthblkWord, 0},
    {"Authand", CmdAuthblkWord, 1},
    {"Authands", CmdAuthblkWord, 2},
    FRONT_MATTER_DETAILS

    {"baselineskip", Cmd_OptParam_Without_braces, 0},
    {"lineskip", Cmd_OptParam_Without_braces, 0},
    {"vsize", Cmd_OptParam_Without_braces, 0},
    {"setbox", Cmd_OptParam_Without_braces, 0},

    {"includegraphics", CmdGraphics, GRAPHICS_INCLUDE},
    {"includegraphics*", CmdGraphics, GRAPHICS_INCLUDE},
    {"epsffile", CmdGraphics, GRAPHICS_EPSF},
    {"epsfbox", CmdGraphics, GRAPHICS_EPSF},
    {"psfig", CmdGraphics, GRAPHICS_PSFIG},
    {"epsfig", CmdGraphics, GRAPHICS_PSFIG},
    {"plotone", CmdGraphics, GRAPHICS_PLOTONE},
    {"plottwo", CmdGraphics, GRAPHICS_PLOTTWO},
    {"epsscale", CmdEpsScale, 0},
    {"graphicspath", CmdGraphicsPath, 0},
    {"DeclareGraphicsExtensions", CmdGraphicsExtensions, 0},
    {"subfloat", CmdSubfloat, 0},
    {"subfigure", CmdSubfloat, 0},

    {"textsuperscript", CmdSuperscript, 0},
    // siunitx and its kin, in running text and in equation fields.
    {"SI", CmdScience, SCIENCE_SI},
    {"si", CmdScience, SCIENCE_SI_UNIT},
    {"num", CmdScience, SCIENCE_NUM},
    {"qty", CmdScience, SCIENCE_QTY},
    {"unit", CmdScience, SCIENCE_UNIT},
    {"ang", CmdScience, SCIENCE_ANG},
    {"SIrange", CmdScience, SCIENCE_SI_RANGE},
    {"qtyrange", CmdScience, SCIENCE_QTY_RANGE},
    {"numrange", CmdScience, SCIENCE_NUM_RANGE},
    {"SIlist", CmdScience, SCIENCE_SI_LIST},
    {"qtylist", CmdScience, SCIENCE_QTY_LIST},
    {"numlist", CmdScience, SCIENCE_NUM_LIST},
    {"nicefrac", CmdScience, SCIENCE_NICEFRAC},
    {"sfrac", CmdScience, SCIENCE_SFRAC},
    {"unitfrac", CmdScience, SCIENCE_UNITFRAC},
    // physics and braket.
    {"bra", CmdScience, SCIENCE_BRA},
    {"Bra", CmdScience, SCIENCE_BRA},
    {"ket", CmdScience, SCIENCE_KET},
    {"Ket", CmdScience, SCIENCE_KET},
    {"braket", CmdScience, SCIENCE_BRAKET},
    {"Braket", CmdScience, SCIENCE_BRAKET},
    {"ketbra", CmdScience, SCIENCE_KETBRA},
    {"ev", CmdScience, SCIENCE_EV},
    {"expval", CmdScience, SCIENCE_EV},
    {"mel", CmdScience, SCIENCE_MEL},
    {"abs", CmdScience, SCIENCE_ABS},
    {"norm", CmdScience, SCIENCE_NORM},
    {"comm", CmdScience, SCIENCE_COMM},
    {"acomm", CmdScience, SCIENCE_ACOMM},
    {"order", CmdScience, SCIENCE_ORDER},
    {"dv", CmdScience, SCIENCE_DV},
    {"pdv", CmdScience, SCIENCE_PDV},
    {"vb", CmdScience, SCIENCE_VB},
    {"vu", CmdScience, SCIENCE_VU},
    {"grad", CmdScienceOperator, 0},
    {"curl", CmdScienceOperator, 1},
    {"laplacian", CmdScienceOperator, 2},
    {"tr", CmdScienceOperator, 3},
    {"Tr", CmdScienceOperator, 4},
    {"rank", CmdScienceOperator, 5},
    {"sisetup", CmdSisetup, 0},
    {"DeclareSIUnit", CmdDeclareSIUnit, 0},
    {"nonumber", CmdNonumber, 15},
    {"notag", CmdNonumber, 15},
    {"tag", CmdTag, TAG},
    {"tag*", CmdTag, TAG_STAR},

    {"frac", CmdFraction, 0},
    {"dfrac", CmdFraction, 0},
    {"Frac", CmdFraction, 0},
    {"tfrac", CmdFraction, 0},
    {"cfrac", CmdFraction, 0},
    {"binom", CmdBinomial, 0},
    {"dbinom", CmdBinomial, 0},
    {"tbinom", CmdBinomial, 0},
    {"sqrt", CmdRoot, 0},
    {"lim", CmdLim, LIM},
    {"limsup", CmdLim, LIM_SUP},
    {"liminf", CmdLim, LIM_INF},
    {"int", CmdIntegral, INTEGRAL_INT},
    {"sum", CmdIntegral, INTEGRAL_SUM},
    {"prod", CmdIntegral, INTEGRAL_PROD},
    {"iint", CmdIntegral, INTEGRAL_IINT},
    {"iiint", CmdIntegral, INTEGRAL_IIINT},
    {"left", CmdLeftRight, DELIMITER_LEFT},
    {"right", CmdLeftRight, DELIMITER_RIGHT},
    {"stackrel", CmdStackrel, STACK_OVER},
    {"overset", CmdStackrel, STACK_OVER},
    {"underset", CmdStackrel, STACK_UNDER},
    {"overline", CmdOverUnder, OVER_LINE},
    {"overbrace", CmdOverUnder, OVER_BRACE},
    {"underbrace", CmdOverUnder, UNDER_BRACE},
    {"widehat", CmdHatChar, 0},
    {"widetilde", CmdTildeChar, 0},
    {"mathrm", CmdMathFont, MATHFONT_RM},
    {"mathsf", CmdMathFont, MATHFONT_SF},
    {"mathtt", CmdMathFont, MATHFONT_TT},
    {"mathbf", CmdMathFont, MATHFONT_BF},
    {"mathit", CmdMathFont, MATHFONT_IT},
    {"mathcal", CmdMathFont, MATHFONT_CAL},
    {"mathscr", CmdMathFont, MATHFONT_CAL},
    {"mathbb", CmdMathFont, MATHFONT_BB},
    {"mathbbm", CmdMathFont, MATHFONT_BB},
    {"mathfrak", CmdMathFont, MATHFONT_FRAK},
    {"text", CmdMathFont, MATHFONT_TEXT},
    {"operatorname", CmdMathFont, MATHFONT_OPERATOR},
    {"operatorname*", CmdMathFont, MATHFONT_OPERATOR},
    {"boldsymbol", CmdMathFont, MATHFONT_BOLDSYMBOL},

    {"label", CmdLabel, LABEL_LABEL},
    {"ref", CmdLabel, LABEL_REF},
    {"subref", CmdSubref, 0},
    // A box's lower part starts a paragraph of its own.
    {"tcblower", CmdEndParagraph, 0},
    {"adjustbox", CmdAdjustbox, 0},
    {"declaretheorem", CmdDeclareTheorem, 0},
    {"newtcolorbox", CmdNewFramedBox, NEW_TCOLORBOX},
    {"newmdenv", CmdNewFramedBox, NEW_MDENV},
    // The settings of the box packages: how the boxes look, not what they hold.
    {"mdfsetup", CmdIgnoreParameter, 1},
    {"mdfdefinestyle", CmdIgnoreParameter, 2},
    {"surroundwithmdframed", CmdIgnoreParameter, 11},
    {"tcbset", CmdIgnoreParameter, 1},
    {"tcbuselibrary", CmdIgnoreParameter, 1},
    {"subref*", CmdSubref, 0},
    {"ref*", CmdLabel, LABEL_REF},
    {"pageref", CmdLabel, LABEL_PAGEREF},
    {"pageref*", CmdLabel, LABEL_PAGEREF},
    {"eqref", CmdLabel, LABEL_EQREF},
    {"autoref", CmdLabel, LABEL_AUTOREF},
    {"autoref*", CmdLabel, LABEL_AUTOREF},
    {"Cref", CmdLabel, LABEL_CREF_CAPITAL},
    {"cref", CmdLabel, LABEL_CREF},
    {"Autoref", CmdLabel, LABEL_CREF_CAPITAL},
    {"cpageref", CmdLabel, LABEL_CPAGEREF},
    {"Cpageref", CmdLabel, LABEL_CPAGEREF_CAPITAL},
    {"nameref", CmdLabel, LABEL_NAMEREF},
    {"nameref*", CmdLabel, LABEL_NAMEREF},
    {"cite", CmdLabel, LABEL_CITE},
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
    {"Citet", CmdCite, 0x200 | static_cast<int>(CiteCommand::Citet)},
    {"Citet*", CmdCite, 0x300 | static_cast<int>(CiteCommand::Citet)},
    {"Citep", CmdCite, 0x200 | static_cast<int>(CiteCommand::Citep)},
    {"Citep*", CmdCite, 0x300 | static_cast<int>(CiteCommand::Citep)},
    {"Citealt", CmdCite, 0x200 | static_cast<int>(CiteCommand::Citealt)},
    {"Citealp", CmdCite, 0x200 | static_cast<int>(CiteCommand::Citealp)},
    {"Citeauthor", CmdCite, 0x200 | static_cast<int>(CiteCommand::Citeauthor)},
    {"citefullauthor", CmdCite, 0x100 | static_cast<int>(CiteCommand::Citeauthor)},
    {"citetalias", CmdCite, static_cast<int>(CiteCommand::Citetalias)},
    {"citepalias", CmdCite, static_cast<int>(CiteCommand::Citepalias)},
    {"defcitealias", CmdDefCitealias, 0},
    {"citetext", CmdCitetext, 0},
    {"citeA", CmdStyleCite, static_cast<int>(StyleCite::Text)},
    {"citeNP", CmdStyleCite, static_cast<int>(StyleCite::NoParen)},
    {"citeyearNP", CmdStyleCite, static_cast<int>(StyleCite::YearNoParen)},
    {"citeN", CmdStyleCite, static_cast<int>(StyleCite::Text)},
    {"citeasnoun", CmdStyleCite, static_cast<int>(StyleCite::Text)},
    {"possessivecite", CmdStyleCite, static_cast<int>(StyleCite::Possessive)},
    {"parencite", CmdCite, static_cast<int>(CiteCommand::Parencite)},
    {"Parencite", CmdCite, kCiteCapital | static_cast<int>(CiteCommand::Parencite)},
    {"textcite", CmdCite, static_cast<int>(CiteCommand::Textcite)},
    {"Textcite", CmdCite, kCiteCapital | static_cast<int>(CiteCommand::Textcite)},
    {"autocite", CmdCite, static_cast<int>(CiteCommand::Autocite)},
    {"Autocite", CmdCite, kCiteCapital | static_cast<int>(CiteCommand::Autocite)},
    {"footcite", CmdCite, static_cast<int>(CiteCommand::Footcite)},
    {"supercite", CmdCite, static_cast<int>(CiteCommand::Supercite)},
    {"cites", CmdCites, static_cast<int>(CiteCommand::Cite)},
    {"parencites", CmdCites, static_cast<int>(CiteCommand::Parencite)},
    {"textcites", CmdCites, static_cast<int>(CiteCommand::Textcite)},
    {"autocites", CmdCites, static_cast<int>(CiteCommand::Autocite)},
    {"Cite", CmdBiblatexCite, kCiteCapital | static_cast<int>(BlxCite::Cite)},
    {"Footcite", CmdBiblatexCite, kCiteCapital | static_cast<int>(BlxCite::Footcite)},
    {"footcitetext", CmdBiblatexCite, static_cast<int>(BlxCite::Footcitetext)},
    {"parencite*", CmdBiblatexCite, kCiteStarred | static_cast<int>(BlxCite::Parencite)},
    {"autocite*", CmdBiblatexCite, kCiteStarred | static_cast<int>(BlxCite::Autocite)},
    {"smartcite", CmdBiblatexCite, static_cast<int>(BlxCite::Smartcite)},
    {"Smartcite", CmdBiblatexCite, kCiteCapital | static_cast<int>(BlxCite::Smartcite)},
    {"Citeauthor", CmdBiblatexCite, kCiteCapital | static_cast<int>(BlxCite::Citeauthor)},
    {"Citeauthor*", CmdBiblatexCite, kCiteCapital | kCiteStarred | static_cast<int>(BlxCite::Citeauthor)},
    {"citetitle", CmdBiblatexCite, static_cast<int>(BlxCite::Citetitle)},
    {"citetitle*", CmdBiblatexCite, kCiteStarred | static_cast<int>(BlxCite::Citetitle)},
    {"citedate", CmdBiblatexCite, static_cast<int>(BlxCite::Citedate)},
    {"citedate*", CmdBiblatexCite, kCiteStarred | static_cast<int>(BlxCite::Citedate)},
    {"citeurl", CmdBiblatexCite, static_cast<int>(BlxCite::Citeurl)},
    {"fullcite", CmdStyleCite, static_cast<int>(StyleCite::Full)},
    {"footfullcite", CmdStyleCite, static_cast<int>(StyleCite::FootFull)},
    {"citefield", CmdStyleCite, static_cast<int>(StyleCite::Field)},
    {"citelist", CmdBiblatexCite, static_cast<int>(BlxCite::Citelist)},
    {"citename", CmdBiblatexCite, static_cast<int>(BlxCite::Citename)},
    {"notecite", CmdBiblatexCite, static_cast<int>(BlxCite::Notecite)},
    {"Notecite", CmdBiblatexCite, kCiteCapital | static_cast<int>(BlxCite::Notecite)},
    {"pnotecite", CmdBiblatexCite, static_cast<int>(BlxCite::Pnotecite)},
    {"Pnotecite", CmdBiblatexCite, kCiteCapital | static_cast<int>(BlxCite::Pnotecite)},
    {"fnotecite", CmdBiblatexCite, static_cast<int>(BlxCite::Fnotecite)},
    {"volcite", CmdBiblatexCite, kCiteVolume | static_cast<int>(BlxCite::Cite)},
    {"Volcite", CmdBiblatexCite, kCiteVolume | kCiteCapital | static_cast<int>(BlxCite::Cite)},
    {"pvolcite", CmdBiblatexCite, kCiteVolume | static_cast<int>(BlxCite::Parencite)},
    {"Pvolcite", CmdBiblatexCite, kCiteVolume | kCiteCapital | static_cast<int>(BlxCite::Parencite)},
    {"fvolcite", CmdBiblatexCite, kCiteVolume | static_cast<int>(BlxCite::Footcite)},
    {"Fvolcite", CmdBiblatexCite, kCiteVolume | kCiteCapital | static_cast<int>(BlxCite::Footcite)},
    {"ftvolcite", CmdBiblatexCite, kCiteVolume | static_cast<int>(BlxCite::Footcitetext)},
    {"Ftvolcite", CmdBiblatexCite, kCiteVolume | kCiteCapital | static_cast<int>(BlxCite::Footcitetext)},
    {"svolcite", CmdBiblatexCite, kCiteVolume | static_cast<int>(BlxCite::Smartcite)},
    {"Svolcite", CmdBiblatexCite, kCiteVolume | kCiteCapital | static_cast<int>(BlxCite::Smartcite)},
    {"tvolcite", CmdBiblatexCite, kCiteVolume | static_cast<int>(BlxCite::Textcite)},
    {"Tvolcite", CmdBiblatexCite, kCiteVolume | kCiteCapital | static_cast<int>(BlxCite::Textcite)},
    {"avolcite", CmdBiblatexCite, kCiteVolume | static_cast<int>(BlxCite::Autocite)},
    {"Avolcite", CmdBiblatexCite, kCiteVolume | kCiteCapital | static_cast<int>(BlxCite::Autocite)},
    {"Cites", CmdBiblatexCite, kCiteMulti | kCiteCapital | static_cast<int>(BlxCite::Cite)},
    {"Parencites", CmdBiblatexCite, kCiteMulti | kCiteCapital | static_cast<int>(BlxCite::Parencite)},
    {"Textcites", CmdBiblatexCite, kCiteMulti | kCiteCapital | static_cast<int>(BlxCite::Textcite)},
    {"Autocites", CmdBiblatexCite, kCiteMulti | kCiteCapital | static_cast<int>(BlxCite::Autocite)},
    {"footcites", CmdBiblatexCite, kCiteMulti | static_cast<int>(BlxCite::Footcite)},
    {"Footcites", CmdBiblatexCite, kCiteMulti | kCiteCapital | static_cast<int>(BlxCite::Footcite)},
    {"footcitetexts", CmdBiblatexCite, kCiteMulti | static_cast<int>(BlxCite::Footcitetext)},
    {"smartcites", CmdBiblatexCite, kCiteMulti | static_cast<int>(BlxCite::Smartcite)},
    {"Smartcites", CmdBiblatexCite, kCiteMulti | kCiteCapital | static_cast<int>(BlxCite::Smartcite)},
    {"supercites", CmdBiblatexCite, kCiteMulti | static_cast<int>(BlxCite::Supercite)},
    {"printbibheading", CmdPrintBibheading, 0},
    {"printshorthands", CmdPrintShorthands, 0},
    {"defbibheading", CmdDefbibheading, 0},
    {"addtocategory", CmdAddtocategory, 0},
    {"newrefsection", CmdRefsection, ON | BLX_REFSECTION},
    {"newrefsegment", CmdRefsection, ON | BLX_REFSEGMENT},
    {"nocite", CmdNoCite, 1},
    {"bibliography", CmdBibliography, 0},
    {"printbibliography", CmdPrintBibliography, 0},
    {"bibitem", CmdBibitem, 0},
    {"newblock", CmdNewblock, 0},
    {"natexlab", CmdNatexlab, 0},
    {"footnote", CmdFootNote, FOOTNOTE},
    {"footnotetext", CmdFootNote, FOOTNOTE_TEXT},
    {"thanks", CmdFootNote, FOOTNOTE_THANKS},
    {"footnotemark", CmdFootNote, FOOTNOTE_MARK},
    {"href", CmdHyperref, HYPER_HREF},
    {"nolinkurl", CmdHyperref, HYPER_NOLINKURL},
    {"hyperref", CmdHyperref, HYPER_HYPERREF},
    {"hypertarget", CmdHyperref, HYPER_HYPERTARGET},
    {"hyperlink", CmdHyperref, HYPER_HYPERLINK},
    {"index", CmdIndex, 0},
    {"printindex", CmdPrintIndex, 0},
    {"htmladdnormallink", CmdHtml, HTML_ADD_NORMAL_LINK},
    {"htmlref", CmdHtml, HTML_REF},

    {"include", CmdIgnoreParameter, 1},
    {"input", CmdIgnoreParameter, 1},
    {"newsavebox", CmdIgnoreParameter, 1},
    {"usebox", CmdIgnoreParameter, 1},
    {"fbox", CmdBoxText, BOX_FBOX},
    {"fcolorbox", CmdBoxText, BOX_FCOLORBOX},
    {"textcolor", CmdColor, COLOR_TEXT},
    {"color", CmdColor, COLOR_SET},
    {"colorbox", CmdBoxText, BOX_COLORBOX},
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
    GLOSSARY_COMMAND_ROWS

    {"typeout", CmdIgnoreParameter, 1},
    {"Typein", CmdIgnoreParameter, 11},
    {"includeonly", CmdIgnoreParameter, 1},
    {"stepcounter", CmdCounter, COUNTER_STEP},
    {"refstepcounter", CmdCounter, COUNTER_REFSTEP},
    {"fnsymbol", CmdCounterStyle, static_cast<int>(CounterStyle::Fnsymbol)},
    {"Alph", CmdCounterStyle, static_cast<int>(CounterStyle::AlphCapital)},
    {"alph", CmdCounterStyle, static_cast<int>(CounterStyle::Alph)},
    {"Roman", CmdCounterStyle, static_cast<int>(CounterStyle::RomanCapital)},
    {"roman", CmdCounterStyle, static_cast<int>(CounterStyle::Roman)},
    {"arabic", CmdCounterStyle, static_cast<int>(CounterStyle::Arabic)},
    {"makebox", CmdBoxText, BOX_MAKEBOX},
    {"framebox", CmdBoxText, BOX_FRAMEBOX},
    {"sbox", CmdIgnoreParameter, 2},
    {"savebox", CmdIgnoreParameter, 22},
    {"parbox", CmdBoxText, BOX_PARBOX},
    {"rule", CmdIgnoreParameter, 12},
    {"raisebox", CmdBoxText, BOX_RAISEBOX},
    {"newfont", CmdIgnoreParameter, 2},
    {"settowidth", CmdIgnoreParameter, 2},
    {"nopagebreak", CmdIgnoreParameter, 10},
    {"linebreak", CmdIgnoreParameter, 10},
    {"nolinebreak", CmdIgnoreParameter, 10},
    {"typein", CmdIgnoreParameter, 11},
    {"bibliographystyle", CmdIgnoreParameter, 1},
    {"multicolumn", CmdMultiCol, 0},
    {"multirow", CmdMultiRow, 0},
    {"tnote", CmdTableNote, 0},
    {"a", CmdTabbingAccent, 0},
    {"pushtabs", CmdTabStack, 0},
    {"poptabs", CmdTabStack, 0},
    {"rowcolor", CmdTableColor, COLOR_ROW_OR_CELL},
    {"cellcolor", CmdTableColor, COLOR_ROW_OR_CELL},
    {"columncolor", CmdTableColor, COLOR_COLUMN},
    {"rowcolors", CmdTableColor, COLOR_ROWS},
    {"makecell", CmdCellStack, 0},
    {"shortstack", CmdCellStack, 0},
    {"thead", CmdCellStack, 0},
    {"captionof", CmdCaptionOf, 0},
    {"centering", CmdCentering, CENTERING},
    {"raggedleft", CmdCentering, RAGGED_LEFT},
    {"raggedright", CmdCentering, RAGGED_RIGHT},
    {"resizebox", CmdScaleBox, BOX_RESIZE},
    {"resizebox*", CmdScaleBox, BOX_RESIZE},
    {"scalebox", CmdScaleBox, BOX_SCALE},
    {"usekomavar", CmdKomaVar, KOMA_USE_VAR},
    {"", nullptr, 0},
};

// Environment names, searched by CallParamFunc and not by CallBuiltin, since this table is not in
// kTables. A name can therefore mean one thing as a command and another as an environment:
// subfigure goes to CmdSubfloat as a command and to CmdSubfigure here, and em passes F_EMPHASIZE
// there and F_EMPHASIZE_ENV here. CallParamFunc combines the number of a row with ON by a bitwise
// or, so a number added here must leave that bit clear, or the handler could not tell opening from
// closing.
const CommandArray params[] = {
    {"document", Environment, DOCUMENT_MODE},
    {"center", CmdAlign, ALIGN_CENTER},
    {"flushright", CmdAlign, ALIGN_RIGHT},
    {"flushleft", CmdAlign, ALIGN_LEFT},
    // The declarations as environments, as LaTeX allows for any of them.
    {"centering", CmdAlign, ALIGN_CENTER},
    {"raggedleft", CmdAlign, ALIGN_RIGHT},
    {"raggedright", CmdAlign, ALIGN_LEFT},
    {"minipage", CmdMinipage, 0},
    {"proof", CmdProof, 0},
    {"acronym", CmdAcronymEnvironment, 0},
    {"displayquote", CmdDisplayQuote, 0},
    LAYOUT_PACKAGE_ENVIRONMENT_ROWS SYMBOL_ENVIRONMENT_ROWS

    {"quote", CmdQuote, QUOTE},
    {"quotation", CmdQuote, QUOTATION},
    {"list", CmdList, LIST_LIST},
    {"itemize", CmdList, LIST_ITEMIZE},
    {"enumerate", CmdList, LIST_ENUMERATE},
    {"description", CmdList, LIST_DESCRIPTION},
    // paralist's and enumitem's forms: their spacing differs, their items do not.
    {"compactitem", CmdList, LIST_ITEMIZE},
    {"asparaitem", CmdList, LIST_ITEMIZE},
    {"compactenum", CmdList, LIST_ENUMERATE},
    {"asparaenum", CmdList, LIST_ENUMERATE},
    {"compactdesc", CmdList, LIST_DESCRIPTION},
    {"asparadesc", CmdList, LIST_DESCRIPTION},
    {"inparaitem", CmdList, LIST_ITEMIZE | LIST_INLINE},
    {"inparaenum", CmdList, LIST_ENUMERATE | LIST_INLINE},
    {"inparadesc", CmdList, LIST_DESCRIPTION | LIST_INLINE},
    {"itemize*", CmdList, LIST_ITEMIZE | LIST_INLINE},
    {"enumerate*", CmdList, LIST_ENUMERATE | LIST_INLINE},
    {"description*", CmdList, LIST_DESCRIPTION | LIST_INLINE},
    {"verbatim", CmdVerbatim, VERBATIM},
    {"Verbatim", CmdVerbatim, VERBATIM_FANCY},
    {"alltt", CmdVerbatim, VERBATIM_ALLTT},
    {"lstlisting", CmdVerbatim, VERBATIM_LISTING},
    {"minted", CmdMinted, 0},
    {"verse", CmdVerse, 0},
    {"abstract", CmdAbstract, 0},
    {"appendices", CmdAppendices, 0},
    {"otherlanguage", CmdOtherLanguage, 0},
    {"otherlanguage*", CmdOtherLanguage, 1},
    {"keyword", CmdKeywordEnv, 0},
    {"IEEEkeywords", CmdKeywordEnv, 1},
    {"highlights", CmdList, LIST_ITEMIZE},
    {"frontmatter", CmdFrontMatter, 0},
    {"letter", CmdLetter, 0},
    {"titlepage", CmdTitlepage, 0},
    {"tabular", CmdTabular, TABULAR_TABULAR},
    {"tabular*", CmdTabular, TABULAR_STAR},
    {"longtable", CmdTabular, TABULAR_LONGTABLE},
    {"longtable*", CmdTabular, TABULAR_LONGTABLE_STAR},
    {"tabbing", CmdTabular, TABULAR_TABBING},
    {"tabularx", CmdTabular, TABULAR_X},
    {"tabulary", CmdTabular, TABULAR_Y},
    {"xltabular", CmdTabular, TABULAR_XLTABULAR},
    {"table", CmdTable, TABLE_FLOAT},
    {"table*", CmdTable, TABLE_FLOAT_STAR},
    {"sidewaystable", CmdTable, TABLE_SIDEWAYS},
    {"sidewaystable*", CmdTable, TABLE_SIDEWAYS_STAR},
    {"wraptable", CmdTable, TABLE_WRAP},
    {"threeparttable", CmdTableWrapper, WRAPPER_THREEPARTTABLE},
    {"adjustbox", CmdTableWrapper, WRAPPER_ADJUSTBOX},
    {"tablenotes", CmdTableWrapper, WRAPPER_TABLENOTES},
    {"latexonly", CmdIgnore, 0},
    {"thebibliography", CmdThebibliography, 0},
    {"refsection", CmdRefsection, BLX_REFSECTION},
    {"refsegment", CmdRefsection, BLX_REFSEGMENT},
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
    {"matrix", CmdMatrix, MATRIX_PLAIN},
    {"pmatrix", CmdMatrix, MATRIX_PAREN},
    {"bmatrix", CmdMatrix, MATRIX_BRACKET},
    {"Bmatrix", CmdMatrix, MATRIX_BRACE},
    {"vmatrix", CmdMatrix, MATRIX_BAR},
    {"Vmatrix", CmdMatrix, MATRIX_DOUBLE_BAR},
    {"smallmatrix", CmdMatrix, MATRIX_SMALL},
    {"cases", CmdMatrix, MATRIX_CASES},
    {"split", CmdMatrix, MATRIX_SPLIT},
    {"aligned", CmdMatrix, MATRIX_ALIGNED},
    {"gathered", CmdMatrix, MATRIX_GATHERED},
    {"alignedat", CmdMatrix, MATRIX_ALIGNEDAT},
    {"figure", CmdFigure, FIGURE},
    {"figure*", CmdFigure, FIGURE_STAR},
    {"subfigure", CmdSubfigure, SUBFLOAT_FIGURE},
    {"subtable", CmdSubfigure, SUBFLOAT_TABLE},
    {"wrapfigure", CmdWrapFigure, 0},
    {"tcolorbox", CmdFramedBox, FRAMED_TCOLORBOX},
    {"mdframed", CmdFramedBox, FRAMED_MDFRAMED},
    {"framed", CmdFramedBox, FRAMED_FRAMED},
    {"oframed", CmdFramedBox, FRAMED_OFRAMED},
    {"shaded", CmdFramedBox, FRAMED_SHADED},
    {"snugshade", CmdFramedBox, FRAMED_SNUGSHADE},
    {"leftbar", CmdFramedBox, FRAMED_LEFTBAR},
    {"adjustbox", CmdFramedBox, FRAMED_WRAPPER},
    {"algorithm", CmdAlgorithm, 0},
    {"algorithm*", CmdAlgorithm, 1},
    {"algorithmic", CmdAlgorithmic, 0},
    {"picture", CmdPicture, 0},
    {"htmlonly", CmdIgnoreEnviron, IGNORE_ENV_HTMLONLY},
    {"rawhtml", CmdIgnoreEnviron, IGNORE_ENV_RAWHTML},
    {"theindex", CmdIgnoreEnviron, IGNORE_ENV_CONVERTED},
    {"em", CmdEmphasize, F_EMPHASIZE_ENV},
    {"rmfamily", CmdFontFamily, F_FAMILY_ROMAN_ENV},
    {"sffamily", CmdFontFamily, F_FAMILY_SANSSERIF_ENV},
    {"ttfamily", CmdFontFamily, F_FAMILY_TYPEWRITER_ENV},
    {"sf", CmdFontFamily, F_FAMILY_SANSSERIF_OLD_ENV},
    {"tt", CmdFontFamily, F_FAMILY_TYPEWRITER_OLD_ENV},
    {"rm", CmdFontFamily, F_FAMILY_ROMAN_OLD_ENV},
    {"bfseries", CmdFontSeries, F_SERIES_BOLD_ENV},
    {"mdseries", CmdFontSeries, F_SERIES_MEDIUM_ENV},
    {"bf", CmdFontSeries, F_SERIES_BOLD_OLD_ENV},
    {"itshape", CmdFontShape, F_SHAPE_ITALIC_ENV},
    {"scshape", CmdFontShape, F_SHAPE_CAPS_ENV},
    {"slshape", CmdFontShape, F_SHAPE_SLANTED_ENV},
    {"it", CmdFontShape, F_SHAPE_ITALIC_OLD_ENV},
    {"sc", CmdFontShape, F_SHAPE_CAPS_OLD_ENV},
    {"sl", CmdFontShape, F_SHAPE_SLANTED_OLD_ENV},
    {"", nullptr, 0},
};

// The three list tables hold the same single name with a different list kind, so the innermost
// list table on the stack decides what \item passes to CmdItem. With an enumerate list inside an
// itemize list the top table gives LIST_ENUMERATE, and once that table is popped the next \item
// gives LIST_ITEMIZE again. Every other command finds no row here and is looked up in the tables
// further down.
const CommandArray ItemizeCommands[] = {
    {"item", CmdItem, LIST_ITEMIZE},
    {"", nullptr, 0},
};
// Stays a table of its own, though it differs from the itemize one only in the number, because the
// stack holds table pointers and two kinds of list sharing one table could not be told apart.
const CommandArray EnumerateCommands[] = {
    {"item", CmdItem, LIST_ENUMERATE},
    {"", nullptr, 0},
};
// CmdItem is told the list kind by the row and needs no look at the stack for it. A new kind of
// list with its own \item behaviour needs a table like this, a mode code and a row in kTables.
const CommandArray DescriptionCommands[] = {
    {"item", CmdItem, LIST_DESCRIPTION},
    {"", nullptr, 0},
};

// These names work only while this table is on the stack. It adds to the tables below it: a name
// without a row here, such as textbf, is still found in an outer table.
const CommandArray GermanModeCommands[] = {
    {"ck", GermanPrint, GERMAN_CK},   {"glqq", GermanPrint, GERMAN_GLQQ}, {"glq", GermanPrint, GERMAN_GLQ},
    {"grq", GermanPrint, GERMAN_GRQ}, {"grqq", GermanPrint, GERMAN_GRQQ}, {"", nullptr, 0},
};
// Works like the German table: each abbreviation is a row with its own FRENCH_ constant for one
// shared handler, so a new one needs a constant that CmdFrenchAbbrev knows as well as a row. The
// capitalised Numero and numero are separate names, because the look-up compares names exactly,
// case included.
const CommandArray FrenchModeCommands[] = {
    {"ier", CmdFrenchAbbrev, FRENCH_IER},           {"iere", CmdFrenchAbbrev, FRENCH_IERE},
    {"iers", CmdFrenchAbbrev, FRENCH_IERS},         {"ieres", CmdFrenchAbbrev, FRENCH_IERES},
    {"ieme", CmdFrenchAbbrev, FRENCH_IEME},         {"iemes", CmdFrenchAbbrev, FRENCH_IEMES},
    {"numero", CmdFrenchAbbrev, FRENCH_NUMERO},     {"numeros", CmdFrenchAbbrev, FRENCH_NUMEROS},
    {"Numero", CmdFrenchAbbrev, FRENCH_NUMERO_CAP}, {"Numeros", CmdFrenchAbbrev, FRENCH_NUMEROS_CAP},
    {"primo", CmdFrenchAbbrev, FRENCH_PRIMO},       {"secundo", CmdFrenchAbbrev, FRENCH_SECUNDO},
    {"tertio", CmdFrenchAbbrev, FRENCH_TERTIO},     {"quarto", CmdFrenchAbbrev, FRENCH_QUARTO},
    {"fup", CmdFrenchAbbrev, FRENCH_FUP},           {"", nullptr, 0},
};
// The numbers run without a gap from 192 to 255, capitals first and small letters after them in
// the same order, so a small letter is its capital plus 32: CYRZH is 198 and cyrzh is 230. A row
// moved or inserted must keep its own number, as CmdCyrillicChar is given that number and not the
// position in the table.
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

// While this table lies above the document table its rows take precedence. For example, address
// reaches CmdAddress here, whereas the row from FRONT_MATTER_DETAILS in the document table would
// send it to CmdAuthorDetail. The rows for location, telephone and name repeat those of the
// preamble table with the same handler and numbers, so these details are taken alike in both
// places; a change to one set should be made to the other.
const CommandArray LetterCommands[] = {
    {"opening", CmdOpening, 0},
    {"closing", CmdClosing, 0},
    {"address", CmdAddress, 0},
    {"signature", CmdSignature, 0},
    {"ps", CmdPs, LETTER_PS},
    {"cc", CmdPs, LETTER_CC},
    {"encl", CmdPs, LETTER_ENCL},
    {"location", CmdLetterDetail, LETTER_LOCATION},
    {"telephone", CmdLetterDetail, LETTER_TELEPHONE},
    {"name", CmdLetterDetail, LETTER_NAME},
    {"", nullptr, 0},
};

// Pushed above the document table, this one gives some names another meaning: Cite goes to
// CmdLabel with LABEL_CITE_HYPERLATEX instead of the citation handler the document table names.
// When the table is popped the outer meaning returns by itself, because the look-up starts at the
// top of the stack each time.
const CommandArray hyperlatex[] = {
    {"link", CmdLink, 0},
    {"xlink", CmdLink, 0},
    {"Cite", CmdLabel, LABEL_CITE_HYPERLATEX},
    {"Ref", CmdLabel, LABEL_REF_HYPERLATEX},
    {"Pageref", CmdLabel, LABEL_PAGEREF_HYPERLATEX},
    {"S", CmdColsep, 0},
    {"", nullptr, 0},
};

// Ties a mode code to its command table and to a name for the log. PushEnvironment goes from code
// to table with it, and RowsNamed goes through the same rows to learn which tables exist.
struct TableInfo {
  // The mode constant that a caller hands to PushEnvironment. It should occur once in kTables,
  // since the search there does not stop at the first match and a later row with the same code
  // would replace an earlier one.
  int code;
  // Points to a static array that ends with a row whose name is empty. The pointer also serves as
  // the identity of the table: the stack stores it and CallBuiltin compares it, so two modes with
  // the same pointer are one table to the look-up.
  const CommandArray* table;
  // Appears only in the message PushEnvironment logs. It lets a reader of the log tell
  // DOCUMENT_MODE from IGNORE_MODE, which share one table.
  const char* name;
};

// The list of all tables that can be put on the environment stack. A new table has to be entered
// here, or its mode cannot be pushed and RowsNamed will not know its commands. The params table is
// left out on purpose of the look-up: its names are environments and are reached through
// CallParamFunc, so listing it would make them callable as commands.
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
// The stack of open command tables, with the innermost at the back. It keeps the table pointers
// and not the mode codes, so an entry made for IGNORE_MODE equals one made for DOCUMENT_MODE. The
// tables are static, which means an entry never dangles and popping frees nothing. CallBuiltin
// reads it from the back to the front; PushEnvironment, PopEnvironment and ResetEnvironments are
// the functions that change it.
std::vector<const CommandArray*> Environments;

// The first row of each name, per table: a command is looked up once per table
// instead of being compared with every row.
int FindRow(const CommandArray* table, const std::string& name) {
  // Kept between calls and filled one table at a time, on the first look-up in that table. The
  // inner keys are views of the names in the rows and not copies, which holds only because the
  // tables live as long as the program. A table built at run time and later freed must not be
  // passed in.
  static std::unordered_map<const CommandArray*, std::unordered_map<std::string_view, int>> index;
  auto it = index.find(table);
  // Only the first call for a table goes through its rows. The tables are constant, so the index
  // made then never has to be refreshed.
  if (it == index.end()) {
    std::unordered_map<std::string_view, int> rows;
    // The empty name ends the loop, so a table without that last row would be read past its end,
    // and an empty name in the middle would hide the rows after it. emplace leaves an existing key
    // alone, which is what makes the first of two equal names win; an assignment through the index
    // operator would make the last one win.
    for (int j = 0; table[j].cpCommand[0] != '\0'; j++) rows.emplace(table[j].cpCommand, j);
    // The iterator from the failed search is replaced by the one for the new entry, so the code
    // below works the same whether the index was just built or already there.
    it = index.emplace(table, std::move(rows)).first;
  }
  auto row = it->second.find(name);
  // Row numbers start at 0, so -1 is free to mean that the table has no such name. Callers must
  // test for it before they index the table.
  return row == it->second.end() ? -1 : row->second;
}

// The tables that have a row of each name, with that row: one look-up per command
// finds the row of every table on the environment stack.
using TableRows = std::vector<std::pair<const CommandArray*, int>>;
// Turns the tables inside out: the key is a command name and the value lists each table that has
// it, with the row. CallBuiltin then needs one hash look-up per command and a few pointer
// comparisons per open table. The result is null for a name that no table in kTables has;
// otherwise it points into a map that never changes after it is built, so the pointer stays good
// for the rest of the run.
const TableRows* RowsNamed(const std::string& name) {
  // Built by the lambda on the first call and constant from then on; the language guarantees that
  // a local static is initialised once. The keys are views into the static tables, so no name is
  // copied.
  static const std::unordered_map<std::string_view, TableRows, CommandNameHash> rows = [] {
    std::unordered_map<std::string_view, TableRows, CommandNameHash> m;
    // Goes through the tables in the order of kTables. That order has no effect on which command
    // runs, because CallBuiltin picks by the position of a table on the stack and not by its place
    // in this list.
    for (const TableInfo& t : kTables) {
      for (int j = 0; t.table[j].cpCommand[0] != '\0'; j++) {
        // The index operator creates an empty list for a name seen for the first time, so the
        // first table that has the name and the later ones are added by the same code.
        TableRows& r = m[t.table[j].cpCommand];
        // Looks for this table among the entries already made for the name. Two cases need it: a
        // name listed twice in one table, such as let in the preamble table, and the document
        // table itself, which is gone through a second time for IGNORE_MODE. In both the entry
        // from the first pass stands and the repeat is dropped.
        bool known = false;
        for (const auto& [table, row] : r) known = known || table == t.table;
        // Gives each list at most one entry per table, holding the first row of that name, the
        // same choice FindRow makes. CallBuiltin relies on it: its loop over the entries does not
        // stop at a match, so a second entry for a table would override the first.
        if (!known) r.emplace_back(t.table, j);
      }
    }
    return m;
  }();
  auto it = rows.find(name);
  // The address is that of the list inside the static map, not of a copy, so a look-up allocates
  // nothing and the caller must not free or change it.
  return it == rows.end() ? nullptr : &it->second;
}

}  // namespace

// The size is turned into a signed int because CallBuiltin starts its loop at this value minus
// one. For an empty stack that gives -1 and the loop does not run, whereas an unsigned size would
// wrap round to a huge index.
int EnvironmentDepth() { return static_cast<int>(Environments.size()); }
// Empties the stack in one step, however many environments were left open. Until a table is pushed
// again CallBuiltin finds nothing and returns 0 for any name; the look-up indexes are not touched,
// as they depend on the tables and not on the stack.
void ResetEnvironments() { Environments.clear(); }

// Tells whether any table in kTables has the name, whatever is on the stack. A true result does
// not promise that CallBuiltin will run it: item has rows in the list tables, yet with none of the
// tables that have it open the call returns 0. User definitions and the environment names in
// params are not considered.
bool HasCommandRow(const std::string& name) { return RowsNamed(name) != nullptr; }

// Runs one command given by its name without the backslash, and returns 1 if something handled it
// and 0 if nothing did. It tries three things in order: the built-in that the name was made an
// alias of, the expansion of a user definition, and the built-in row under the name itself. Each
// step falls through to the next when it cannot handle the command, so a definition that yields no
// text still leaves the built-in within reach.
int CallCommandFunc(const std::string& name) {
  // The level is tested before the call, so that at lower levels a command costs one comparison
  // here and the arguments are not worked out.
  if (g_verbosity_level >= 5) diagnostics(5, "CallCommandFunc <%s>, iEnvCount = %d", name.c_str(), EnvironmentDepth());
  // The user's definitions come first, so they replace built-in commands of the same name.
  int def = existsDefinition(name);
  // An alias goes straight to CallBuiltin and not back through this function. A second pass
  // through here would look up the user's definitions for the target name, and a target redefined
  // in terms of the alias could then call itself without end.
  if (const std::string* builtin = BuiltinAlias(def)) {
    // \let made this name the built-in it names; that command's own definitions
    // made since do not count.
    if (CallBuiltin(*builtin)) return 1;
    // Reached when no open table has a row for the alias target. Clearing def skips the expansion
    // below, since an alias entry is not to be expanded as a macro, and leaves the last line of
    // the function to try the name itself.
    def = -1;
  }
  // Definition numbers start at 0, so 0 is a real definition and only a negative value means there
  // is none. The value may also be negative here because the alias step above cleared it.
  if (def >= 0) {
    // A command made in a package reads its text with '@' a letter, as it was written.
    bool at_letter = AtIsLetter();
    // Must come before the expansion, so that both expandDefinition and ConvertString run with the
    // flag as the definition needs it. For a definition made without '@' as a letter the current
    // state is left alone and is not forced to false.
    if (DefinitionAtLetter(def)) SetAtLetter(true);
    // Yields an empty optional when the definition cannot be expanded, which is different from an
    // empty string.
    std::optional<std::string> text = expandDefinition(def);
    // Tests whether there is a text at all, not whether it has characters. A command defined as
    // nothing expands to an empty string, passes this test and returns 1, so it silences a
    // built-in of the same name as the user intended by defining it so.
    if (text) {
      // Logged before the next line moves the string away; after the move its contents can no
      // longer be relied on.
      diagnostics(3, "CallCommandFunc <%s> expanded to <%s>", name.c_str(), text->c_str());
      // Converts the expansion as input of its own. Commands inside it can come back to
      // CallCommandFunc, so calls nest here, and each level keeps the '@' state it has to restore
      // in its own local variable.
      ConvertString(std::move(*text));
      // Restored only after the whole text is converted, because names with '@' in it are read
      // during that call. The value put back is the one from before the command, whatever the flag
      // was set to in between, so the text that follows the command is read as before.
      SetAtLetter(at_letter);
      return 1;
    }
    // The same restoration for the path without an expansion. The flag may have been set above,
    // and without this line the built-in tried next, and all input after it, would be read with
    // '@' as a letter.
    SetAtLetter(at_letter);
  }
  // Reached for a name without a definition, for an alias whose target had no open row, and for a
  // definition that gave no text. The result of this last try becomes the result of the whole
  // call.
  return CallBuiltin(name);
}

// Runs the row for a name from the innermost open table that has one, and returns 1 when a handler
// ran and 0 otherwise. User definitions are not looked at, which is why CallCommandFunc can use it
// for alias targets. The same name can give different results at different times, because only the
// tables on the stack at the moment of the call count.
int CallBuiltin(const std::string& name) {
  // Looked up once, outside the loop, since the list covers all tables and does not change while
  // the stack is searched.
  const TableRows* rows = RowsNamed(name);
  // A name in no table at all, which is the usual case for an unknown command, ends here without a
  // walk over the stack.
  if (!rows) return 0;
  // Goes from the top of the stack down, so an inner table hides rows of the same name in outer
  // ones. With the document table at 0 and the letter table at 1, address is found at 1 and the
  // document row is not reached, while textbf is missing at 1 and is found at 0.
  for (int i = EnvironmentDepth() - 1; i >= 0; i--) {
    const CommandArray* table = Environments[i];
    int j = -1;
    // Compares table pointers. At most one entry can match, because RowsNamed keeps a single row
    // per table, so going on after a match does no harm; the lists are as short as the number of
    // tables that share a name.
    for (const auto& [t, row] : *rows)
      if (t == table) j = row;
    // An open table that lacks the name is passed over, and the search goes on with the one below
    // it. This is what lets a small table such as the one for itemize sit on top without hiding
    // the document commands.
    if (j < 0) continue;
    // A row that has a name but no handler ends the search with 0. It does not fall through to
    // outer tables, so such a row would switch a command off for as long as its table is open.
    if (!table[j].func) return 0;
    // Recognises the ignoring handler by its function address, so every row that uses it is
    // reported at level 1 without a mark of its own. A row with another handler that also drops
    // its argument, for instance CmdIgnore, is not reported here.
    if (table[j].func == CmdIgnoreParameter) diagnostics(1, "Command \\%s ignored", name.c_str());
    // Written before the handler runs, so nested messages from the handler come after it. It gives
    // the stack position and the row, which shows which of several tables supplied the command.
    if (g_verbosity_level >= 5) diagnostics(5, "CallCommandFunc Found %s iEnvCount=%d number=%d", name.c_str(), i, j);
    // The number of the row is passed unchanged, unlike in CallParamFunc, where ON may be added. A
    // command that has to open something therefore carries ON in its row, as newrefsection does.
    // The table pointer was copied out of the stack, and the stack is not read again after this
    // call, so a handler may push or pop tables without upsetting the search.
    table[j].func(table[j].param);
    return 1;
  }
  // The name has a row somewhere, but in none of the tables now open. This is also the result for
  // any name while the stack is empty.
  return 0;
}

// Starts or ends an environment. The value in add is combined with the number of the row, and ON
// marks the start. The params table comes first, then drawing environments, then the user's
// configuration, and last the general treatment of unknown environments. Everything after the
// params table happens at the start only. The result is 1 if a row or the drawing code took the
// environment, and 0 otherwise.
int CallParamFunc(const std::string& name, int add) {
  // Uses FindRow because params is not among the tables RowsNamed knows. The stack plays no part
  // here: an environment name means the same whichever tables are open.
  int j = FindRow(params, name);
  if (j >= 0) {
    // One handler serves both ends and tells them apart by the ON bit. For refsection at its start
    // this gives BLX_REFSECTION | ON, the very number the command newrefsection passes to the same
    // handler, so both ways of opening a section take the same path. Flags already in the row,
    // such as LIST_INLINE for inparaenum, are kept by the bitwise or.
    params[j].func(params[j].param | add);
    return 1;
  }
  // Tried only after params, so a row there takes precedence over the drawing code for the same
  // name. With add other than ON the test fails at once and the function goes on to return 0.
  if (add == ON && IsDrawingEnvironment(name)) {
    // Gets the name and not a number, because drawing environments have no row that could carry
    // one.
    CmdDrawingEnvironment(name);
    return 1;
  }
  // Only the start of an unknown environment calls for a decision. At its end nothing is done
  // here, so whatever the start needs undone is not undone by this function.
  if (add == ON) {
    // The configuration is searched under the name with a backslash in front, so an environment
    // foo is looked up as \foo. The result may be empty, and the test below checks that before it
    // reads the value. Only the exact value ENVIRONMENT makes the environment ignored; an entry
    // with any other value is treated like no entry, and the environment goes to
    // ConvertUnknownEnvironment.
    std::optional<std::string> kind = SearchRtfCmd("\\" + name, CONFIG_IGNORE);
    if (kind && *kind == "ENVIRONMENT")
      Ignore_Environment(name);
    else
      ConvertUnknownEnvironment(name);
  }
  // Also returned after the start of an ignored or unknown environment has been dealt with just
  // above. A caller must read 0 as "no built-in handler" and not as "nothing was done", or it
  // could treat the same environment twice.
  return 0;
}

// Opens the command table of a mode, after which its rows are found before those of all tables
// already open. Each push needs a matching PopEnvironment when the mode ends, or the table goes on
// hiding outer commands. The code must be one listed in kTables.
void PushEnvironment(int code) {
  const TableInfo* info = nullptr;
  // Runs to the end without stopping at a match, which costs little for a table this short and
  // makes no difference while each code occurs once.
  for (const TableInfo& t : kTables)
    if (t.code == code) info = &t;
  if (!info) diagnostics(0, "assertion failed at function PushEnvironment");
  // Checked before the push, so the stack may reach the bound but not pass it: with 99 open the
  // push succeeds and makes 100, and the next attempt is reported. Very deep nesting is far more
  // often a loop of environments that open each other than a real document.
  if (EnvironmentDepth() >= kMaxEnvironments) diagnostics(0, "More than %d environments open", kMaxEnvironments);
  // Stores the table alone, so the code and the name are no longer known when the entry is popped.
  // That is why PopEnvironment can log only the depth.
  Environments.push_back(info->table);
  // The depth is read after the push and counts the new entry, so the first environment is logged
  // as 1.
  diagnostics(3, "Entered %s environment, iEnvCount now = %d", info->name, EnvironmentDepth());
}

// Removes the innermost table and takes no code, so it cannot check that the mode being closed is
// the one on top; callers have to close modes in the reverse order of opening them.
void PopEnvironment() {
  // The test is needed because pop_back on an empty vector is undefined behaviour, and a document
  // with one \end too many would lead to it.
  if (!Environments.empty()) Environments.pop_back();
  // Logged even if there was nothing to remove. Two such messages in a row with a depth of 0
  // therefore point to an unbalanced \end in the input.
  diagnostics(3, "Exited environment, iEnvCount now = %d", EnvironmentDepth());
}
