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

// Codes of CmdDotlessChar.
enum DotlessCode : int { DOTLESS_I = 0, DOTLESS_J = 1 };
void CmdDotlessChar(int code);
// \char followed by an apostrophe and three octal digits.
void CmdChar(int code);
// Codes of CmdLogo.
enum LogoCode : int {
  LOGO_TEX = 1,
  LOGO_LATEX = 2,
  LOGO_SLITEX = 3,
  LOGO_BIBTEX = 4,
  LOGO_LATEXE = 5,
  LOGO_AMSTEX = 6,
  LOGO_AMSLATEX = 7,
};
void CmdLogo(int code);
// Codes of CmdFrenchAbbrev: each indexes its prefix and superscript; \fup takes its
// superscript from its argument.
enum FrenchAbbrevCode : int {
  FRENCH_IER = 1,
  FRENCH_IERE = 2,
  FRENCH_IERS = 3,
  FRENCH_IERES = 4,
  FRENCH_IEME = 5,
  FRENCH_IEMES = 6,
  FRENCH_NUMERO = 8,
  FRENCH_NUMEROS = 9,
  FRENCH_NUMERO_CAP = 10,
  FRENCH_NUMEROS_CAP = 11,
  FRENCH_PRIMO = 12,
  FRENCH_SECUNDO = 13,
  FRENCH_TERTIO = 14,
  FRENCH_QUARTO = 15,
  FRENCH_FUP = 16,
};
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
// Codes of GermanPrint.
enum GermanPrintCode : int { GERMAN_CK = 1, GERMAN_GLQQ = 2, GERMAN_GLQ = 3, GERMAN_GRQ = 4, GERMAN_GRQQ = 5 };
void GermanPrint(int code);
