#pragma once
// Capture of inline and displayed equations, their numbering, and their routing to a
// comment, a bitmap or RTF with equation fields.

#include <string>
#include <vector>

// What CmdEquation reads: its code less the begin flag ON. A plain enum, since the
// dispatch tables and the conversion loop pass it as the handler's int code.
enum EquationKind {
  EQ_DOLLAR = 2,         // $...$
  EQ_PAREN = 3,          // \(...\)
  EQ_BRACKET = 4,        // \[...\]
  EQ_PAREN_CLOSE = 5,    // a stray \): nothing to do
  EQ_BRACKET_CLOSE = 6,  // a stray \]: nothing to do
  EQ_EQNARRAY = 8,
  EQ_EQNARRAY_STAR = 9,
  EQ_EQUATION = 10,
  EQ_EQUATION_STAR = 11,
  EQ_MATH = 12,
  EQ_DISPLAYMATH = 13,
  EQ_DOUBLE_DOLLAR = 14,  // $$...$$
  // The amsmath displays.
  EQ_ALIGN = 20,
  EQ_ALIGN_STAR = 21,
  EQ_GATHER = 22,
  EQ_GATHER_STAR = 23,
  EQ_MULTLINE = 24,
  EQ_MULTLINE_STAR = 25,
  EQ_FLALIGN = 26,
  EQ_FLALIGN_STAR = 27,
  EQ_ALIGNAT = 28,
  EQ_ALIGNAT_STAR = 29,
};

void CmdEquation(int code);
void CmdNonumber(int code);
// Codes of CmdTag.
enum {
  TAG = 0,
  TAG_STAR = 1,
};
void CmdTag(int code);  // 0 \tag, 1 \tag*
void CmdSubequations(int code);
void CmdSuperscript(int code);
void CmdSubscript(int code);

// The row break "\\" of an eqnarray or amsmath display: ends the row's field and
// number and starts the next row.
void EquationRowBreak();

void ResetEquations();

// Pieces exposed for tests.
// found (when given) tells whether the closing dollar came before the input ended.
std::string SlurpDollarEquation(bool* found = nullptr);
bool EquationNeedsFields(const std::string& eq);
void ConvertOverToFrac(std::string* eq);
// The rows of a display at its row breaks "\\" outside inner environments.
std::vector<std::string> SplitEquationRows(const std::string& eq);
