#pragma once
// The character loop under the current TeX mode, and the command reader.

#include <optional>
#include <string>

enum {
  MODE_VERTICAL = 0,
  MODE_INTERNAL_VERTICAL = 1,
  MODE_HORIZONTAL = 2,
  MODE_RESTRICTED_HORIZONTAL = 3,
  MODE_MATH = 4,
  MODE_DISPLAYMATH = 5,
};

extern int g_TeX_mode;
// Conversion levels still to be left after a group closed an outer level.
extern int ret;
// Set by \end{document}: every conversion level returns and nothing more is read.
extern bool g_document_ended;

// A group closes (a '}' or an \end): the conversion levels that it started are to be
// left, which `ret` counts. The caller writes the RTF brace.
void CloseGroup();

void SetTexMode(int mode);
int GetTexMode();
void Convert();
void ConvertString(const std::string& text);
// Takes the text over instead of copying it (for large section bodies).
void ConvertString(std::string&& text);
void ConvertString(const std::optional<std::string>& text);
void ConvertString(const char* text);
// Converts the term of the current language as LaTeX text; writes nothing
// when the term is unknown.
void ConvertBabelName(const char* name);
void ConvertAllttString(const std::optional<std::string>& text);
int TranslateCommand();

void ResetConvert();  // for tests
