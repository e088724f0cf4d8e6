#pragma once
// Figures (as text, or as one LaTeX bitmap with -F), their sub-figures, and
// environments whose body is dropped.

#include <string>

// Codes of CmdFigure.
enum {
  FIGURE = 1,
  FIGURE_STAR = 5,
};
void CmdFigure(int code);
// Codes of CmdSubfigure.
enum {
  SUBFLOAT_FIGURE = 0,
  SUBFLOAT_TABLE = 1,
};
void CmdSubfigure(int code);
// A float's text without its sub-figures and sub-tables, to find its own label.
std::string WithoutSubfigures(const std::string& body);
void CmdSubfloat(int code);
// Codes of CmdIgnoreEnviron: the environments whose text is dropped up to their end,
// and those whose text is converted as it stands.
enum IgnoreEnvironCode : int { IGNORE_ENV_CONVERTED = 0, IGNORE_ENV_HTMLONLY = 1, IGNORE_ENV_RAWHTML = 4 };
void CmdIgnoreEnviron(int code);

// Forgets a figure's caption and label and the sub-figure count between runs.
void ResetFigures();
