#pragma once
// Symbol packages whose work is a table: pifont's Zapf Dingbats as Unicode, and
// orcidlink's link to an ORCID record.

// Codes of CmdDing.
enum {
  DING_SYMBOL = 1,     // \ding{N}
  DING_PISYMBOL = 2,   // \Pisymbol{font}{N}
  DING_LINE = 3,       // \dingline{N}: a paragraph that is a row of the symbol
  DING_FILL = 4,       // \dingfill{N}: a row of the symbol in the line
  DING_LIST = 5,       // dinglist{N}: a list with the symbol as every label
  DING_AUTOLIST = 6,   // dingautolist{N}: labels N, N+1, ...
  DING_ORCIDLINK = 7,  // \orcidlink{id}
};
void CmdDing(int code);

// The Unicode character of Zapf Dingbats code n; 0 where the font has none.
char32_t DingbatChar(long n);

// clang-format off
#define SYMBOL_COMMAND_ROWS \
    {"ding", CmdDing, DING_SYMBOL}, \
    {"Pisymbol", CmdDing, DING_PISYMBOL}, \
    {"dingline", CmdDing, DING_LINE}, \
    {"dingfill", CmdDing, DING_FILL}, \
    {"orcidlink", CmdDing, DING_ORCIDLINK},
#define SYMBOL_ENVIRONMENT_ROWS \
    {"dinglist", CmdDing, DING_LIST}, \
    {"dingautolist", CmdDing, DING_AUTOLIST},
// clang-format on
