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
// The style of headings LaTeX leaves out of the contents (the contents, the lists of
// figures and tables, the bibliography): set like heading 1 but with no outline
// level, so that a contents update does not collect them.
constexpr int kUnlistedHeadingStyle = 30;
// Which of those headings the contents list: tocbibind, and the class options and
// biblatex headings that put the bibliography or the lists there.
enum class ContentsEntry { Contents, Figures, Tables, Bibliography };
void SetContentsListed(ContentsEntry which, bool listed);
bool ContentsListed(ContentsEntry which);
// tocbibind's options (notbib, nottoc, notlof, notlot, ...).
void UseTocbibind(const std::string& options);
// A class option that lists the bibliography or the lists; false for any other.
bool ContentsClassOption(const std::string& option);
// The start of the heading paragraph of one of those headings: the heading style
// at the outline level when the contents list it, else the unlisted style.
std::string ContentsHeadingStyle(ContentsEntry which, int outline);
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
// Codes of CmdBook: memoir's \book and \book*, a heading above the parts.
enum BookCode : int { BOOK_NUMBERED = 0, BOOK_STARRED = 1 };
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
