#pragma once
// Colours of the text (xcolor and color): the colour table of the header, which the
// body fills, and the commands that colour text.

#include <optional>
#include <string_view>

// Codes of CmdColor.
enum {
  COLOR_TEXT = 1,    // \textcolor{c}{text}
  COLOR_SET = 2,     // \color{c}, to the end of the group
  COLOR_DEFINE = 3,  // \definecolor{name}{model}{value}, \providecolor
  COLOR_LET = 4,     // \colorlet{name}{colour}
};
void CmdColor(int code);

// Reads a colour argument, [model]{value} or {name or mix}, and gives its entry of
// the colour table; none (after a warning) for a colour that cannot be read.
std::optional<int> ReadColorArgument();
// The entry of a colour given by name or mix (soul's \sethlcolor); none if unknown.
std::optional<int> ColorEntryOf(const std::string& expression);

// Writes the header's colour table: the reader's automatic colour, red, green and
// blue (entries 1 to 3, which the warnings in the RTF use), then each colour the body
// used, once (a header table written when the output is closed).
void WriteColorTable(void (*emit)(std::string_view text));

void ResetColors();  // for tests
