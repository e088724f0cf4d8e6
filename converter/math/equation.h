#pragma once
// Capture of inline and displayed equations and their routing to RTF or a comment.

#include <string>

// What CmdEquation reads: its code less the begin flag ON. A plain enum, since the
// dispatch tables and the conversion loop pass it as the handler's int code.
enum EquationKind {
  EQ_DOLLAR = 2,          // $...$
  EQ_PAREN = 3,           // \(...\)
  EQ_BRACKET = 4,         // \[...\]
  EQ_PAREN_CLOSE = 5,     // a stray \): nothing to do
  EQ_BRACKET_CLOSE = 6,   // a stray \]: nothing to do
  EQ_EQNARRAY = 8,
  EQ_EQNARRAY_STAR = 9,
  EQ_EQUATION = 10,
  EQ_EQUATION_STAR = 11,
  EQ_MATH = 12,
  EQ_DISPLAYMATH = 13,
  EQ_DOUBLE_DOLLAR = 14,  // $$...$$
};

void CmdEquation(int code);
void CmdNonumber(int code);
void CmdSuperscript(int code);
void CmdSubscript(int code);

// Pieces exposed for tests.
std::string SlurpDollarEquation();
bool EquationNeedsFields(const std::string& eq);
void ConvertOverToFrac(std::string* eq);
