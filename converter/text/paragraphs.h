#pragma once
// Paragraphs, vertical and horizontal space, line and page breaks, alignment.

extern int indent_right;
extern bool g_paragraph_no_indent;
extern bool g_paragraph_inhibit_indent;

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
