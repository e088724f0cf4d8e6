#pragma once
// The user's own commands: the definition store, the substitution of arguments into
// a stored text, and the readers of \def, \newcommand and their relatives.

#include <optional>
#include <string>
#include <string_view>

// Stores a definition unless the name is already defined (\newcommand keeps the first).
void newDefinition(const std::string& name, const std::string& def, int params,
                   const std::optional<std::string>& opt_default = std::nullopt);
// Replaces a definition, or stores it with a warning when there is none.
void renewDefinition(const std::string& name, const std::string& def, int params,
                     const std::optional<std::string>& opt_default = std::nullopt);
// The index of the definition of name, or -1.
int existsDefinition(std::string_view name);
// The text of a definition that takes no arguments, or none.
std::optional<std::string> DefinitionText(std::string_view name);
// After \let\a\b of a command that is no definition, \a is a definition that stands
// for the built-in \b: the built-in's name, or null for any other definition.
const std::string* BuiltinAlias(int index);
// Whether some definition name begins with the first n characters of text.
bool maybeDefinition(std::string_view text, size_t n);
// Reads the arguments of definition index from the input and returns the substituted
// text; none for an index that names no definition.
std::optional<std::string> expandDefinition(int index);
// One use of definition index in a text of its own, such as a formula: its arguments
// are read from the start of rest, and *read tells how much of rest they took.
std::optional<std::string> expandDefinitionIn(int index, std::string_view rest, size_t* read);
// A definition whose expansion in a formula had to be stopped (it calls itself) is
// marked, so that later formulas, such as the ones its own text opens, drop it at once
// instead of expanding it as far again; a new definition of the name clears the mark.
void MarkRunawayDefinition(int index);
bool RunawayDefinition(int index);
// Whether a \DeclareMathOperator gave the text (the operator's box is "\mbox{text}"):
// true for the starred form, whose limits go below and above in displays; none for a
// text that no operator has.
std::optional<bool> MathOperatorLimits(std::string_view text);
// Reads params arguments from the input and substitutes them for #1..#9 in text. With
// a default, the first argument is optional and read in brackets.
std::string expandmacro(const std::string& text, int params,
                        const std::optional<std::string>& opt_default = std::nullopt);
bool strequal(const char* a, const char* b);

void CmdNewDef(int code);
// \NewDocumentCommand (code DEF_NEWCOMMAND), \RenewDocumentCommand (DEF_RENEWCOMMAND)
// and \DeclareDocumentCommand (DEF_DEF, which always replaces): a name, an xparse
// argument signature and the text.
void CmdNewDocumentCommand(int code);
// The number of arguments and the default of a leading optional one that an xparse
// signature gives; other kinds of argument are read as mandatory, with a warning.
void DocumentArgSignature(const std::string& signature, const std::string& name, int* params,
                          std::optional<std::string>* opt_default);
// \chardef\name=number: \name prints the character of that code.
void CmdChardef(int code);
// Codes of CmdIgnoreDef: a definition whose braced body is skipped, or \newcount's
// register name alone.
enum IgnoreDefCode : int { IGNORE_DEF_BODY = 0, IGNORE_DEF_REGISTER = 1 };
void CmdIgnoreDef(int code);
void CmdIgnoreLet(int code);
void CmdCsname(int code);

// Codes of CmdNewDef.
enum {
  DEF_NEWCOMMAND = 1,
  DEF_RENEWCOMMAND = 2,
  DEF_DEF = 3,
  DEF_PROVIDECOMMAND = 4,
  DEF_MATHOPERATOR = 5,
  DEF_MATHOPERATOR_LIMITS = 6,  // \DeclareMathOperator*
  DEF_DECLARE = 7,              // \DeclareRobustCommand: defines or replaces
};

int DefinitionCount();
// Whether the definition was made where '@' is a letter: its text is read so again.
bool DefinitionAtLetter(int index);
void ResetDefinitions();  // for tests
