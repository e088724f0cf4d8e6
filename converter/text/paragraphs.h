#pragma once
// Paragraphs, vertical and horizontal space, line and page breaks, alignment.

#include <string>

extern int indent_right;
extern bool g_paragraph_no_indent;
extern bool g_paragraph_inhibit_indent;

// Codes of CmdIndent.
enum {
  INDENT_NONE = 1,     // \noindent: the next paragraph starts flush
  INDENT_INHIBIT = 2,  // the paragraph that goes on after a break starts flush
  INDENT_NORMAL = 3,   // \indent
};
// Codes of CmdVspace.
enum {
  VSPACE_SKIP = -1,  // \vskip with a bare dimension
  VSPACE_GIVEN = 0,  // \vspace{...}
  VSPACE_SMALL = 1,
  VSPACE_MEDIUM = 2,
  VSPACE_BIG = 3,
};
// Codes of CmdAlign: the environments (and declarations used as environments)
// and the one-argument commands.
enum {
  ALIGN_CENTER = 1,
  ALIGN_RIGHT = 2,
  ALIGN_LEFT = 3,
  ALIGN_CENTERLINE = 4,
  ALIGN_VCENTER = 5,
};
// Codes of CmdNewPage and CmdColumn.
enum {
  NEWPAGE_PAGE = 1,
  NEWPAGE_COLUMN = 2,  // \newpage: a column break in two columns
};
enum {
  COLUMNS_ONE = 1,
  COLUMNS_TWO = 2,
};

void CmdStartParagraph(int code);
void CmdEndParagraph(int code);
void CmdIndent(int code);
void CmdVspace(int code);
void CmdSpace(float kk);
void CmdQuad(int kk);
void CmdSlashSlash(int code);
void CmdAlign(int code);
void CmdNewPage(int code);
void CmdColumn(int code);

// Vertical space as the paragraphs' own \sb/\sa instead of empty paragraphs. The space
// asked for above the next paragraph is the largest asked since the last one, as
// LaTeX's \addvspace keeps the larger of two skips.
void AddSpaceBefore(int twips);
int TakeSpaceBefore();  // what is asked above the next paragraph, now cleared
// The next paragraph CmdStartParagraph opens has this space above and below.
void SetNextParagraphSpacing(int before, int after);
// A paragraph was opened with \sb or \sa of its own and no group around it: the
// next one started sets them back.
void NoteParagraphSpacing();
// "\sbN\saM" for a paragraph whose properties are written now, before its text
// starts it: that start keeps them.
std::string ParagraphSpacing(int before, int after);
// How many paragraphs CmdStartParagraph has opened, to tell whether any came between
// two places.
int ParagraphsStarted();

// An environment's own alignment, kept on a stack: the pop gives back the alignment
// outside it, however such environments nest.
void PushAlignment(char a);
void PopAlignment();

void ResetParagraphState();  // for tests
