#pragma once
// The font state as a stack that follows the RTF groups, font numbering from
// fonts.cfg, and the LaTeX font commands.

#include <string>
#include <string_view>

struct RtfFontInfoType {
  int family;
  int shape;
  int series;
  int size;
};

int TexFontNumber(const std::string& Fname);
int RtfFontNumber(const std::string& Fname);
void InitializeDocumentFont(int family, int size, int shape, int series);
int DefaultFontFamily();
int DefaultFontSize();
int DefaultFontShape();
int DefaultFontSeries();
int CurrentFontFamily();
int CurrentFontSize();
int CurrentFontShape();
int CurrentFontSeries();
int CurrentCyrillicFontFamily();

void PushFontSettings();
void PopFontSettings();
void MonitorFontChanges(std::string_view text);

bool strstart(std::string_view text, std::string_view str);
bool strstartnum(std::string_view text, std::string_view str, int* num);

// Codes of the font commands. Each family, shape and series comes in four forms: the
// declaration (\rmfamily), the old declaration that also resets the other properties
// (\rm), the command with an argument (\textrm) and the environment (rmfamily); the
// old declarations as environments come last. The declaration codes of shape and
// series are also the values of the font state's shape and series.
enum {
  F_FAMILY_ROMAN = 1,
  F_FAMILY_ROMAN_OLD = 2,
  F_FAMILY_ROMAN_TEXT = 3,
  F_FAMILY_ROMAN_ENV = 4,
  F_FAMILY_SANSSERIF = 5,
  F_FAMILY_SANSSERIF_OLD = 6,
  F_FAMILY_SANSSERIF_TEXT = 7,
  F_FAMILY_SANSSERIF_ENV = 8,
  F_FAMILY_TYPEWRITER = 9,
  F_FAMILY_TYPEWRITER_OLD = 10,
  F_FAMILY_TYPEWRITER_TEXT = 11,
  F_FAMILY_TYPEWRITER_ENV = 12,
  F_FAMILY_CALLIGRAPHIC = 13,
  F_FAMILY_CALLIGRAPHIC_OLD = 14,
  F_FAMILY_CALLIGRAPHIC_TEXT = 15,
  F_FAMILY_CALLIGRAPHIC_ENV = 16,
  F_FAMILY_SANSSERIF_OLD_ENV = 17,
  F_FAMILY_TYPEWRITER_OLD_ENV = 18,
  F_FAMILY_ROMAN_OLD_ENV = 19,
};
enum {
  F_SHAPE_SLANTED = 1,
  F_SHAPE_SLANTED_OLD = 2,
  F_SHAPE_SLANTED_TEXT = 3,
  F_SHAPE_SLANTED_ENV = 4,
  F_SHAPE_ITALIC = 5,
  F_SHAPE_ITALIC_OLD = 6,
  F_SHAPE_ITALIC_TEXT = 7,
  F_SHAPE_ITALIC_ENV = 8,
  F_SHAPE_CAPS = 9,
  F_SHAPE_CAPS_OLD = 10,
  F_SHAPE_CAPS_TEXT = 11,
  F_SHAPE_CAPS_ENV = 12,
  F_SHAPE_UPRIGHT = 13,
  F_SHAPE_UPRIGHT_OLD = 14,
  F_SHAPE_UPRIGHT_TEXT = 15,
  F_SHAPE_UPRIGHT_ENV = 16,
  F_SHAPE_SLANTED_OLD_ENV = 17,
  F_SHAPE_ITALIC_OLD_ENV = 18,
  F_SHAPE_CAPS_OLD_ENV = 19,
};
enum {
  F_SERIES_MEDIUM = 1,
  F_SERIES_MEDIUM_OLD = 2,
  F_SERIES_MEDIUM_TEXT = 3,
  F_SERIES_MEDIUM_ENV = 4,
  F_SERIES_BOLD = 5,
  F_SERIES_BOLD_OLD = 6,
  F_SERIES_BOLD_TEXT = 7,
  F_SERIES_BOLD_ENV = 8,
  F_SERIES_BOLD_OLD_ENV = 9,
};
// Codes of CmdEmphasize and CmdTextNormal.
enum {
  F_EMPHASIZE = 2,
  F_EMPHASIZE_TEXT = 3,
  F_EMPHASIZE_ENV = 4,
};
enum {
  F_TEXT_NORMAL = 3,  // \textnormal{...}
  F_MATH_NORMAL = 4,  // \mathnormal: writes nothing
  F_NORMAL_FONT = 5,  // \normalfont, a declaration
};

void CmdFontFamily(int code);
void CmdFontShape(int code);
void CmdFontSeries(int code);
void CmdFontSize(int code);
void CmdEmphasize(int code);
void CmdUnderline(int code);
void CmdTextNormal(int code);

void ResetFonts();  // for tests
