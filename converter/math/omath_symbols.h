#pragma once
// The characters of the math symbol commands, from the Unicode names of the
// mathematical characters.

#include <string_view>

enum class MathClass { Ord, Rel, Bin, Op, Open, Close, Punct };

struct MathSymbol {
  char32_t code;
  MathClass cls;
};

// The symbol of a command name without its backslash, or nullptr.
const MathSymbol* FindMathSymbol(std::string_view name);

// The character of a big operator (\sum, \int ...), or 0. integral tells whether its
// limits go beside it even in displays.
char32_t FindBigOperator(std::string_view name, bool* integral);

// The combining character of an accent command (\hat, \vec ...), or 0.
char32_t FindMathAccent(std::string_view name);

// The character of a delimiter command (\langle, \lceil, \| ...), or 0.
char32_t FindDelimiter(std::string_view name);

// Letters and digits in the Mathematical Alphanumeric Symbols of a font command
// ("mathbb", "mathcal" ...); c itself where the alphabet has no such character.
char32_t MathAlphabet(std::string_view font, char32_t c);
