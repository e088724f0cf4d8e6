#pragma once
// Mathematical constructs written as switches of a Word equation field (EQ): fractions,
// roots, limits, integrals, delimiters, arrays and matrices, stacked symbols, and the
// math font and accent commands.

#include <string>

void CmdFraction(int code);
void CmdBinomial(int code);
void CmdRoot(int code);
// Codes of CmdLim.
enum {
  LIM = 0,
  LIM_SUP = 1,
  LIM_INF = 2,
};
void CmdLim(int code);
// Codes of CmdIntegral.
enum {
  INTEGRAL_INT = 0,
  INTEGRAL_SUM = 1,
  INTEGRAL_PROD = 2,
  INTEGRAL_IINT = 3,
  INTEGRAL_IIINT = 4,
};
void CmdIntegral(int code);
// Codes of CmdLeftRight.
enum {
  DELIMITER_LEFT = 0,
  DELIMITER_RIGHT = 1,
};
void CmdLeftRight(int code);
// Codes of CmdStackrel: the mark over the base, or under it.
enum {
  STACK_OVER = 0,
  STACK_UNDER = 1,
};
void CmdStackrel(int code);
void CmdArray(int code);
// Codes of CmdMatrix, the rows of its table of grids.
enum {
  MATRIX_PLAIN = 1,
  MATRIX_PAREN = 2,    // pmatrix
  MATRIX_BRACKET = 3,  // bmatrix
  MATRIX_BRACE = 4,    // Bmatrix
  MATRIX_BAR = 5,      // vmatrix
  MATRIX_DOUBLE_BAR = 6,
  MATRIX_SMALL = 7,
  MATRIX_CASES = 8,
  MATRIX_SPLIT = 9,
  MATRIX_ALIGNED = 10,
  MATRIX_GATHERED = 11,
  MATRIX_ALIGNEDAT = 12,
};
void CmdMatrix(int code);
// Codes of CmdMathFont.
enum {
  MATHFONT_RM = 1,
  MATHFONT_SF = 2,
  MATHFONT_TT = 3,
  MATHFONT_BF = 4,
  MATHFONT_IT = 5,
  MATHFONT_CAL = 6,
  MATHFONT_BB = 7,
  MATHFONT_FRAK = 8,
  MATHFONT_TEXT = 9,
  MATHFONT_OPERATOR = 10,
  MATHFONT_BOLDSYMBOL = 11,
};
void CmdMathFont(int code);
// Codes of CmdOverUnder.
enum {
  OVER_LINE = 1,
  OVER_BRACE = 2,
  UNDER_BRACE = 3,
};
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
