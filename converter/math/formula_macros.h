#pragma once
// A formula's text with the document's own commands expanded and TeX's conditionals
// decided, for a reader that knows only LaTeX's mathematics.

#include <string>
#include <string_view>

// The text with every use of a command of the document (\newcommand, \def,
// \DeclareMathOperator ...) replaced by its expansion, again and again until none is
// left, as TeX would. \ifx, \iftrue, \iffalse and \ifmmode keep the branch they choose;
// other conditionals cannot be decided here and are left out, \if ... \fi, with a
// warning. Expansion stops with a warning after a bound, so a command that calls
// itself or doubles its text ends.
std::string ExpandFormulaMacros(std::string_view latex);

// The conditionals alone decided (or left out) as above, the commands left as they are:
// for a reader that expands the document's commands itself, as it meets them.
std::string DecideFormulaConditionals(std::string_view latex);
// Whether the text holds "\if", "\fi" or "\else" at all: without them the decision
// gives the text as it is.
bool HoldsFormulaConditionals(std::string_view latex);
