#pragma once
// Our own RTF well-formedness checker: the document is one group that opens with
// {\rtf1, every group closes, every control word is well formed, and nothing but the
// requested safety braces follows the final brace.

#include <string>

// Returns an empty string when rtf is well formed, otherwise what is wrong and where.
// safety_braces is the number of extra '}' asked for with -Z (at most that many may
// follow the final brace), or -1 for any number.
std::string CheckRtf(const std::string& rtf, int safety_braces = 0);
