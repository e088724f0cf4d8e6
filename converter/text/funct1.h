/*
 * Declares the command handlers and shared state through which the converter opens, closes and
 * lays out paragraphs, with sectioning, captions and environments built beside them. The state is
 * global, so a setting made by one handler lasts until another changes it.
 */
#pragma once
// Paragraphs, spacing and alignment; sectioning and captions; environments;
// German shorthands.

#include <optional>
#include <string>

extern int indent_right;
extern bool g_paragraph_no_indent;
extern bool g_paragraph_inhibit_indent;

void CmdStartParagraph(int code);
// Lists, quotations and verse call this with 0 before they change the left indent, so the open
// paragraph is finished before the new indent applies.
void CmdEndParagraph(int code);
// The code selects a paragraph indentation mode, not a width: list items and quotations pass 1,
// leaving a list or quotation passes 2, and entering verse passes 3.
void CmdIndent(int code);
void CmdVspace(int code);
void CmdSpace(float kk);
void CmdQuad(int kk);
void CmdSlashSlash(int code);
void CmdAlign(int code);
void CmdNewPage(int code);
void CmdColumn(int code);
void CmdNonBreakSpace(int code);
void CmdLdots(int code);
void CmdToday(int code);
void CmdIgnore(int code);
void CmdBottom(int code);
void CmdVerbosityLevel(int code);

void CmdBeginEnd(int code);
void Environment(int code);

// Sectioning, captions and unit numbers.
extern std::optional<std::string> g_figure_caption;
extern bool g_processing_table;
std::string FormatUnitNumber(const std::string& name);
std::optional<std::string> ExtractCaptionTag(std::string* text);
void CmdSection(int code);
void CmdCaption(int code);
void CmdCounter(int code);
void CmdLength(int code);
void CmdAbstract(int code);
void CmdTitlepage(int code);
void Cmd_OptParam_Without_braces(int code);
void CmdLink(int code);

void TranslateGerman();
void GermanPrint(int code);

void ResetParagraphState();  // for tests
