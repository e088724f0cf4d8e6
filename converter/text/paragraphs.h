#pragma once
// Paragraphs, vertical and horizontal space, line and page breaks, alignment.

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

void ResetParagraphState();  // for tests
