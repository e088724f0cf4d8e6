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

void CmdFontFamily(int code);
void CmdFontShape(int code);
void CmdFontSeries(int code);
void CmdFontSize(int code);
void CmdEmphasize(int code);
void CmdUnderline(int code);
void CmdTextNormal(int code);

void ResetFonts();  // for tests
