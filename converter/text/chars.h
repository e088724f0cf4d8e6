#pragma once
// Accents, logos, characters by code, French abbreviations, Cyrillic letters,
// small fixed texts and the German shorthands.

#include <string>

// Accent commands; each reads one argument.
void CmdUmlauteChar(int code);
void CmdLApostrophChar(int code);
void CmdRApostrophChar(int code);
void CmdHatChar(int code);
void CmdTildeChar(int code);
void CmdMacronChar(int code);
void CmdDotChar(int code);
void CmdOaccentChar(int code);
void CmdCedillaChar(int code);
void CmdVecChar(int code);
void CmdBreveChar(int code);
void CmdUnderdotChar(int code);
void CmdHacekChar(int code);
void CmdDoubleAcuteChar(int code);  // \H
void CmdOgonekChar(int code);       // \k
void CmdUnderbarChar(int code);

// \i (code 0) and \j (code 1).
void CmdDotlessChar(int code);
// \char followed by an apostrophe and three octal digits.
void CmdChar(int code);
// \TeX 1, \LaTeX 2, \SLiTeX 3, \BibTeX 4, \LaTeXe 5, \AmSTeX 6, \AmSLaTeX 7.
void CmdLogo(int code);
// The superscript abbreviations of French mode, codes 1 to 16.
void CmdFrenchAbbrev(int code);
// A Windows-1251 letter by its code (192 to 255 for the Russian letter commands).
void CmdCyrillicChar(int code);
// A Windows-1251 character given as two hexadecimal digits.
void CmdCyrillicStrChar(const std::string& hex);

void CmdNonBreakSpace(int code);
void CmdLdots(int code);
void CmdToday(int code);
// The date of \today in LaTeX form, as the document's language writes it.
std::string TodayText();
// A day as year, month (1 to 12) and day.
struct CalendarDay {
  int year, month, day;
};

// The character after a '"' in German mode.
void TranslateGerman();
// \ck 1, \glqq 2, \glq 3, \grq 4, \grqq 5.
void GermanPrint(int code);
