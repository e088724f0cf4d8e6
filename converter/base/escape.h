#pragma once
// The one escaper of RTF text. Text of the document (or characters a formula computed)
// that is written into the RTF as it stands, not converted, goes through it, with the
// mode of the place it goes to; each mode has one rule per character:
//
//                        Text        Formula   FieldInstr.  Bookmark  Url     MathRun
//   \ { }                \x          \x        \x           \x        \x      \x
//   ( ) and separator    as is       as is     \\x          as is     as is   as is
//   tab                  as is       \tab      \tab         dropped   dropped blank
//   line feed            \n\par      \line     \line        dropped   dropped blank
//   other controls       dropped in every mode (U+0000 to U+001F and U+007F)
//   beyond ASCII         Text: \'XX where Windows-1252 has the character, else \uN\'3f;
//                        the other modes: \uN\'3f (two of them beyond U+FFFF)
//   the fallback after \uN is always one byte written as \'hh (\uc1 is in effect)
//   lone surrogates and code points beyond U+10FFFF are written as U+FFFD.
//
// Text is given either as code points or as bytes; bytes of 0x80 and above are copied as
// they stand (a reader takes them in the code page the header declares).

#include <string>
#include <string_view>

enum class RtfMode : unsigned char {
  Text,              // the document's text
  Formula,           // a formula written as text, outside a field: every character beyond ASCII as Unicode
  FieldInstruction,  // a formula inside an EQ instruction: its parentheses and separator escaped too
  BookmarkName,      // a bookmark name, also as the target of a REF or HYPERLINK \l field
  Url,               // a URL, as a link target or shown
  MathRun,           // the text of an Office Math run
};

// Appends the RTF of text for the mode.
void AppendRtfText(std::string* out, std::u32string_view text, RtfMode mode);
void AppendRtfText(std::string* out, std::string_view text, RtfMode mode);
// One character; fallback is what a reader without Unicode shows after \uN, written
// as \'hh.
void AppendRtfChar(std::string* out, char32_t c, RtfMode mode, char fallback = '?');

// The RTF for one character of document text: its Windows-1252 escape when that code
// page has it, otherwise \uN followed by fallback as \'hh (a pair of UTF-16 surrogates
// beyond U+FFFF).
std::string UnicodeCharRtf(char32_t u, char fallback = '?');
// \uN alone (two of them beyond U+FFFF), without the fallback character that must
// follow it.
std::string UnicodeEscape(char32_t u);
