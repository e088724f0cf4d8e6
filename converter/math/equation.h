#pragma once
// Capture of inline and displayed equations, their numbering, and their routing to a
// comment, a bitmap or RTF with equation fields.

#include <string>
#include <vector>

void CmdEquation(int code);
void CmdNonumber(int code);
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
