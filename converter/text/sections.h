#pragma once
// Sectioning, captions and unit numbers, the abstract and the title page.

#include <optional>
#include <string>

// Set while a table environment is open, so that its caption numbers a table.
extern bool g_processing_table;
// The number of the current unit ("section", "subsection", ...) as printed.
std::string FormatUnitNumber(const std::string& name);
// Takes the first \caption out of text and gives its argument.
std::optional<std::string> ExtractCaptionTag(std::string* text);
// The heading styles of the style sheet, heading 1 to heading kHeadingStyles, and
// the character style of the run-in headings (\paragraph, \subparagraph).
constexpr int kHeadingStyles = 6;
constexpr int kRunInHeadingStyle = 11;
// The outline level (0 for heading 1) of a sectioning unit, 1 \part to
// 7 \subparagraph: the unit that numbers the top level is heading 1.
int HeadingOutlineLevel(int level);
// The start of a heading paragraph at an outline level (\pard\plain, then the style).
std::string HeadingParagraphStyle(int outline);
// Codes of CmdSection: the level, with SECTION_STARRED added for the starred forms.
enum {
  SECTION_PART = 1,
  SECTION_CHAPTER = 2,
  SECTION_SECTION = 3,
  SECTION_SUBSECTION = 4,
  SECTION_SUBSUBSECTION = 5,
  SECTION_PARAGRAPH = 6,
  SECTION_SUBPARAGRAPH = 7,
  SECTION_STARRED = 10,
};
void CmdSection(int code);
// \frontmatter, \mainmatter and \backmatter: whether chapters are numbered.
enum {
  MATTER_FRONT = 1,
  MATTER_MAIN = 2,
  MATTER_BACK = 3,
};
void CmdMatter(int code);
// KOMA-Script's \minisec: a small unnumbered heading outside the outline.
void CmdMinisec(int code);
// memoir's \book (code 0) and \book* (1): a heading above the parts.
void CmdBook(int code);
// \appendix: the top unit is lettered from here on.
void CmdAppendix(int code);
void CmdCaption(int code);
// \tableofcontents, \listoffigures, \listoftables: a field whose
// shown result is read from the .toc, .lof or .lot file that LaTeX wrote.
// Codes of CmdTableOfContents.
enum {
  TOC_CONTENTS = 0,
  TOC_FIGURES = 1,
  TOC_TABLES = 2,
};
void CmdTableOfContents(int code);
void CmdAbstract(int code);
void CmdTitlepage(int code);

void ResetSections();  // for tests
