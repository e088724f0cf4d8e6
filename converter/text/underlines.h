#pragma once
// soul's and ulem's lines through and under text, soul's highlighting, letter
// spacing and small capitals, as the character formatting of RTF.

// Codes of CmdTextLine.
enum {
  TEXT_LINE_UNDER = 1,           // \ul, \uline
  TEXT_LINE_DOUBLE_UNDER = 2,    // \uuline
  TEXT_LINE_WAVE = 3,            // \uwave
  TEXT_LINE_STRIKE = 4,          // \sout, \st
  TEXT_LINE_CROSS = 5,           // \xout: hatched; a double line through is the nearest RTF has
  TEXT_LINE_DASH = 6,            // \dashuline
  TEXT_LINE_DOT = 7,             // \dotuline
  TEXT_LINE_HIGHLIGHT = 8,       // \hl
  TEXT_LINE_SPACED = 9,          // \so
  TEXT_LINE_CAPS = 10,           // \caps
  TEXT_LINE_SET_HIGHLIGHT = 11,  // \sethlcolor{colour}
};
void CmdTextLine(int code);
void ResetTextLines();  // for tests

// clang-format off
#define TEXT_LINE_COMMAND_ROWS \
    {"ul", CmdTextLine, TEXT_LINE_UNDER}, \
    {"uline", CmdTextLine, TEXT_LINE_UNDER}, \
    {"uuline", CmdTextLine, TEXT_LINE_DOUBLE_UNDER}, \
    {"uwave", CmdTextLine, TEXT_LINE_WAVE}, \
    {"sout", CmdTextLine, TEXT_LINE_STRIKE}, \
    {"st", CmdTextLine, TEXT_LINE_STRIKE}, \
    {"xout", CmdTextLine, TEXT_LINE_CROSS}, \
    {"dashuline", CmdTextLine, TEXT_LINE_DASH}, \
    {"dotuline", CmdTextLine, TEXT_LINE_DOT}, \
    {"hl", CmdTextLine, TEXT_LINE_HIGHLIGHT}, \
    {"so", CmdTextLine, TEXT_LINE_SPACED}, \
    {"caps", CmdTextLine, TEXT_LINE_CAPS}, \
    {"sethlcolor", CmdTextLine, TEXT_LINE_SET_HIGHLIGHT},
// clang-format on
