#pragma once
// Mathematical constructs written as switches of a Word equation field (EQ): fractions,
// roots, limits, integrals, delimiters, arrays and matrices, stacked symbols, and the
// math font and accent commands.

#include <string>

void CmdFraction(int code);
void CmdBinomial(int code);
void CmdRoot(int code);
void CmdLim(int code);
void CmdIntegral(int code);
void CmdLeftRight(int code);
void CmdStackrel(int code);
void CmdArray(int code);
void CmdMatrix(int code);
void CmdMathFont(int code);
void CmdOverUnder(int code);

// True while the letters of a formula are set upright (\mathrm, \text and the like)
// instead of in the italic that the conversion loop gives them.
bool MathLettersUpright();

// Closes the bracket switches of \left delimiters that got no \right, before the
// field they stand in is closed; gives how many there were.
int CloseOpenDelimiters();

// Reads an environment's body up to its own \end{name}, counting inner environments
// of the same name; the \end is consumed. False when the input ends first (the body
// then holds everything that was left).
bool ReadEnvironmentBody(const std::string& name, std::string* body);

// The number of columns of the widest row of an amsmath grid body ('&' and "\\"
// outside braces and inner environments).
int GridColumns(const std::string& body);

void ResetFields();  // for tests
