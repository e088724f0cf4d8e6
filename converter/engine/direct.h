#pragma once
// Commands that direct.cfg converts to fixed RTF.

#include <cstdio>
#include <string>

// Writes the direct.cfg value of \name, if there is one; 1 when it did.
int TryDirectConvert(const std::string& name, FILE* stream);

// Appends the font reference that starts at value[*pos] (just after its opening
// '*') to out and leaves *pos on the closing '*'. A second '*' in a row stands
// for a literal star. A reference without its closing '*', or with a name of
// more than 100 characters, ends the program with status 1.
int WriteFontName(const std::string& value, size_t* pos, std::string& out);

// A direct.cfg value with its font references replaced by font numbers.
std::string ExpandDirectValue(const std::string& value);
