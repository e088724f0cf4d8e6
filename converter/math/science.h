#pragma once
// The commands of the science packages (siunitx and its kin units, nicefrac, xfrac;
// gensymb's symbols) rewritten into kernel LaTeX, so that every reader of formulas and
// the running text show them alike.

#include <string>
#include <string_view>

// Whether the text holds a command this module rewrites (and the document has not
// defined a command of that name itself).
bool HoldsScienceCommands(std::string_view latex);

// The formula with every such command replaced by kernel mathematics, e.g.
// \SI{6}{\kilo\metre\per\hour} -> 6\,\mathrm{km}\,\mathrm{h}^{-1}.
std::string RewriteScienceCommands(std::string_view latex);

// The same command in running text: numbers, thin spaces, upright units and
// \textsuperscript for powers. use is the whole use, "\SI{6}{\metre}".
std::string ScienceTextForm(std::string_view use);

// The argument kinds of a command of the module, one character each: '[' an optional
// argument in brackets, '{' a mandatory one, '(' a braced one that may be left out;
// nullptr for another name.
const char* ScienceArguments(std::string_view name);

// Options as \sisetup or the package's options give them: "per-mode=symbol, ...".
void SetScienceOptions(std::string_view keyvals);

// \DeclareSIUnit{\name}{symbol}: a unit macro of the document's.
void DeclareScienceUnit(const std::string& name, const std::string& symbol);

// The commands, as the text room's rows name them.
enum ScienceCommand {
  SCIENCE_SI,
  SCIENCE_SI_UNIT,  // \si
  SCIENCE_NUM,
  SCIENCE_QTY,
  SCIENCE_UNIT,
  SCIENCE_ANG,
  SCIENCE_SI_RANGE,
  SCIENCE_QTY_RANGE,
  SCIENCE_NUM_RANGE,
  SCIENCE_SI_LIST,
  SCIENCE_QTY_LIST,
  SCIENCE_NUM_LIST,
  SCIENCE_NICEFRAC,
  SCIENCE_SFRAC,
  SCIENCE_UNITFRAC,
  // physics and braket: mathematics only.
  SCIENCE_BRA,
  SCIENCE_KET,
  SCIENCE_BRAKET,
  SCIENCE_KETBRA,
  SCIENCE_EV,
  SCIENCE_MEL,
  SCIENCE_ABS,
  SCIENCE_NORM,
  SCIENCE_COMM,
  SCIENCE_ACOMM,
  SCIENCE_ORDER,
  SCIENCE_DV,
  SCIENCE_PDV,
  SCIENCE_VB,
  SCIENCE_VU,
  SCIENCE_COUNT
};

// Text-room handlers: a use of a science command (code: its ScienceCommand), \sisetup
// and \DeclareSIUnit.
void CmdScience(int code);
void CmdSisetup(int code);
// physics's operators (code: 0 \grad, 1 \curl, 2 \laplacian, 3 \tr, 4 \Tr, 5 \rank).
void CmdScienceOperator(int code);
void CmdDeclareSIUnit(int code);

void ResetScience();
