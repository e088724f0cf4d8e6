#pragma once
// Capture of inline and displayed equations and their routing to RTF or a comment.

#include <string>

void CmdEquation(int code);
void CmdNonumber(int code);
void CmdSuperscript(int code);
void CmdSubscript(int code);

// Pieces exposed for tests.
std::string SlurpDollarEquation();
bool EquationNeedsFields(const std::string& eq);
void ConvertOverToFrac(std::string* eq);
