// The length store and the commands that define and change lengths.

#include "defs/lengths.h"

#include "base/diagnostics.h"
#include "defs/named_table.h"
#include "input/parser.h"

namespace {
// Same matching rule as the counters: the first entry containing the name.
NamedIntegerTable Lengths;
}  // namespace

void ResetLengths() { Lengths.Clear(); }

// A name that is part of an earlier entry's name changes that entry: with the defaults loaded,
// "skip" sets "footskip". Only a name that no entry contains adds a new one.
void setLength(const std::string& name, int twips) { Lengths.Set(name, twips); }

// An unknown name gives 0 after a warning, so a caller cannot tell it from a length that is really
// 0.
int getLength(const std::string& name) {
  const int* v = Lengths.Find(name);
  if (!v) {
    diagnostics(1, "No length of type %s", name.c_str());
    return 0;
  }
  return *v;
}

void CmdSetTexLength(int code) {
  // Indexed by code; the empty slot 0 keeps the indices equal to the codes 1 to 12.
  static const char* const names[] = {
      "",           "hoffset",    "voffset", "parindent", "parskip",       "baselineskip",  "topmargin",
      "textheight", "headheight", "headsep", "textwidth", "oddsidemargin", "evensidemargin"};
  char c = getNonSpace();
  if (c == '=')
    skipSpaces();
  else
    ungetTexChar(c);
  // Read before the code is checked, so the value leaves the input even when no length is set.
  int size = getDimension();
  diagnostics(4, "CmdSetTexLength size = %d", size);
  if (code >= 1 && code <= 12) setLength(names[code], size);
}

void RegisterDefaultLengths() {
  // The order counts: a partial name goes to the first row that contains it.
  static const struct {
    const char* name;
    int twips;
  } lengths[] = {
      {"pageheight", 15840},  {"hoffset", 0},          {"oddsidemargin", 1240}, {"headheight", 240},
      {"textheight", 11000},  {"footskip", 600},       {"marginparpush", 100},  {"pagewidth", 12240},
      {"voffset", 0},         {"topmargin", 360},      {"headsep", 500},        {"textwidth", 6900},
      {"marginparsep", 200},  {"columnsep", 200},      {"smallskipamount", 60}, {"medskipamount", 120},
      {"bigskipamount", 240}, {"evensidemargin", 220}, {"baselineskip", 240},   {"parindent", 300},
      {"parskip", 0},         {"tabcolsep", 120},
  };
  for (const auto& l : lengths) setLength(l.name, l.twips);
}

void CmdLength(int code) {
  if (code == LENGTH_SKIP) {
    skipSpaces();
    char c = getTexChar();
    if (c == '=')
      skipSpaces();
    else
      ungetTexChar(c);
    getDimension();
    return;
  }
  std::string arg = getBraceParam();
  // At least two characters are needed, since the first, normally the backslash, is dropped to
  // give the name.
  if (arg.size() < 2) {
    diagnostics(1, "missing argument in \\newlength \\addtolength or \\setlength");
    return;
  }
  std::string name = arg.substr(1);
  diagnostics(4, "Entering CmdLength(), <%s>", name.c_str());
  if (code == LENGTH_NEW) {
    setLength(name, 0);
    return;
  }
  char c = getNonSpace();
  if (c != '{') {
    diagnostics(1, "bad parameter to \\addtolength or \\setlength");
    return;
  }
  int d = getDimension();
  // Whatever follows the dimension, such as a plus or minus part, is dropped up to the first
  // closing brace; a zero character ends the loop only once the source is exhausted.
  do {
    c = getTexChar();
  } while (c != '}' && !(c == 0 && !StillSource()));
  // Adding 200 to a parindent of 300 stores 500; an unknown name counts from 0.
  setLength(name, code == LENGTH_SET ? d : getLength(name) + d);
}
